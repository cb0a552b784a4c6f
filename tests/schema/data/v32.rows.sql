-- Goods, stock-in bills and sales entered at schema version 3.2 (whole amounts: the
-- amount columns were integers then).
INSERT INTO S_GoodsType (GoodsTypeId, TypeNo, TypeName) VALUES (1, '01', '饮料');
INSERT INTO S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsPrice, BuyNowPrice, LastPrice, GoodsStock, SaleAmount, riskyStock)
  VALUES (1, 1, 'A1', '可口可乐', 2.5, NULL, 2.125, 10, 3, 2);
INSERT INTO S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsPrice, BuyNowPrice, LastPrice, GoodsStock, SaleAmount, riskyStock)
  VALUES (2, 1, 'A2', '矿泉水', 2.25, 1.25, 1.1, 7, 2, 0);
INSERT INTO S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsPrice, BuyNowPrice, LastPrice, GoodsStock, SaleAmount, riskyStock)
  VALUES (3, 1, 'A3', '面包', 20.25, 0, 0, 1, 1, NULL);

-- paid on a date, not paid, and paid on a text that is no date
INSERT INTO S_BuyMaster (BuyMasterID, BuyNo, BuyDate, BuyMoney, StrDef2) VALUES (1, '202301010001', '2023-01-01 00:00:00', 100.125, '2023-1-5');
INSERT INTO S_BuyMaster (BuyMasterID, BuyNo, BuyDate, BuyMoney, StrDef2) VALUES (2, '202301010002', '2023-01-01 00:00:00', 50.5, '');
INSERT INTO S_BuyMaster (BuyMasterID, BuyNo, BuyDate, BuyMoney, StrDef2) VALUES (3, '202301010003', '2023-01-01 00:00:00', 7, '上月');
INSERT INTO S_BuySlave (BuyNo, GoodsLibId, BuySlavePrice, BuySlaveAmount, BuySlaveMoney) VALUES ('202301010001', 1, 2.503125, 40, 100.125);

-- received on a date, outstanding (no date), outstanding (empty text)
INSERT INTO S_SaleMaster (SaleMasterID, SaleNo, SaleDate, SaleMoney, CustomID, SendDate)
  VALUES (1, '202301020001', '2023-01-02 10:00:00', 12, 1, '2023-01-02 00:00:00');
INSERT INTO S_SaleMaster (SaleMasterID, SaleNo, SaleDate, SaleMoney, CustomID, SendDate)
  VALUES (2, '202301020002', '2023-01-02 11:00:00', 20.25, 2, NULL);
INSERT INTO S_SaleMaster (SaleMasterID, SaleNo, SaleDate, SaleMoney, CustomID, SendDate)
  VALUES (3, '202301020003', '2023-01-02 12:00:00', 0.125, 2, '');
INSERT INTO S_SaleSlave (SaleSlaveID, SaleNo, GoodsLibId, SaleSlavePrice, SaleSlaveAmount, SaleSlaveMoney) VALUES (1, '202301020001', 1, 2.5, 3, 7.5);
INSERT INTO S_SaleSlave (SaleSlaveID, SaleNo, GoodsLibId, SaleSlavePrice, SaleSlaveAmount, SaleSlaveMoney) VALUES (2, '202301020001', 2, 2.25, 2, 4.5);
INSERT INTO S_SaleSlave (SaleSlaveID, SaleNo, GoodsLibId, SaleSlavePrice, SaleSlaveAmount, SaleSlaveMoney) VALUES (3, '202301020002', 3, 20.25, 1, 20.25);
