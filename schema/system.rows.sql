-- Rows the template must hold.

-- The schema is current and the one-shot fixes of the upgrade chain count as done.
INSERT INTO s_DBInfo (DBVersion, UserDefField2, UserDefField3, UserDefField5) VALUES ('4.2', 'yes', 'yes', 'yes');

INSERT INTO S_CompanyName (CompanyName) VALUES ('Brelvo客户管理系统');

INSERT INTO S_ComSetup (Comport, ComRate, IsAutoRecieve, IsBeepError, TelPort, TelRate, IsShowTel, PortType3, PortType4,
                        Comport2, faceNum, userDefField1, userDefField2, userDefField3, userDefField4, userDefField5)
  VALUES ('', 9600, 1, 0, '', '9600', 1, '专用猫', '', '', 0, '60', '常规', '否', '否', '');

-- The first login user: every right allowed, no password (Null, which the password change takes as empty).
INSERT INTO S_User (User_Id, user_name, user_Pass) VALUES (1, '系统管理员', NULL);

-- The sale-numbering lock.
INSERT INTO S_EMailSetup (portNum, isSign, SignText) VALUES (-1, 0, '');
