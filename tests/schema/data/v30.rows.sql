-- Rows of a shop that started with schema version 3.0.
INSERT INTO s_DBInfo (DBVersion, UserDefField1) VALUES ('3.0', '2023-1-1');
INSERT INTO S_CompanyName (CompanyName, CompanyRemark) VALUES ('小店', '老店');
INSERT INTO S_ComSetup (Comport, ComRate, IsAutoRecieve, TelRate, userDefField1, userDefField2)
  VALUES ('COM1', 9600, 1, '9600', '90', '常规');
INSERT INTO S_User (User_Id, user_name, user_Pass) VALUES (1, '系统管理员', NULL);
INSERT INTO S_User (User_Id, user_name, user_Pass) VALUES (2, '店员', '');
INSERT INTO S_EMailSetup (portNum, isSign, SignText) VALUES (-1, 0, '');
INSERT INTO S_ClassType (ClassId, prentId, nodeName) VALUES (1, NULL, '我的朋友');

-- a memo of the full 100 characters the short column held
INSERT INTO S_CustomInfo (CustomId, nodeId, CustomName, mobileNo, CustomMemo, fee, CustomBirth, AlarmContent, BirthAlarm)
  VALUES (1, 1, '张三', '13800000001',
          '一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十',
          12.34, '1980-02-29 00:00:00', '无', 1);
INSERT INTO S_CustomInfo (CustomId, nodeId, CustomName, mobileNo, fee, AlarmContent)
  VALUES (2, 1, '李四', '13800000002', 0.1, '销售时手动扣金额和次数(无卡)');
-- a deleted customer: its number is not given again
INSERT INTO S_CustomInfo (CustomId, nodeId, CustomName) VALUES (3, 1, '王五');
DELETE FROM S_CustomInfo WHERE CustomId = 3;

-- discounts as text, with decimals, thousands and blanks
INSERT INTO S_CustomSale (CustomSaleId, CustomId, DisCountMoney, Remark) VALUES (1, 1, '12.5', '首单');
INSERT INTO S_CustomSale (CustomSaleId, CustomId, DisCountMoney, Remark) VALUES (2, 1, ' 1,234.75 ', NULL);
INSERT INTO S_CustomSale (CustomSaleId, CustomId, DisCountMoney, Remark) VALUES (3, 2, '', '');
INSERT INTO S_CustomSale (CustomSaleId, CustomId, DisCountMoney, Remark) VALUES (4, 2, NULL, NULL);
INSERT INTO S_CustomSale (CustomSaleId, CustomId, DisCountMoney, Remark) VALUES (5, 2, '3', '整数');

INSERT INTO s_telRecord (customId, FileName, RecordTime, userDefField1, userDefField2)
  VALUES (1, 'a.wav', '00:01:05', '13800000001', '手机来电');
INSERT INTO Ready_sms (SmsInfo, MobileNo, priorType, whoSend, cur_time)
  VALUES ('你好', '13800000001', 1, '默认', '2023-01-01 08:00:00');
INSERT INTO receive_Sms (MobileNo, sms_time, sms_content, isRead) VALUES ('13800000001', '2023-01-01 09:00:00', '收到', NULL);
INSERT INTO Temp_Ready_sms (CustomId, MobileNo) VALUES (1, '13800000001');
