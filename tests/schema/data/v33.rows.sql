-- Payouts entered at schema version 3.3: fees of sales and a general payout.
INSERT INTO S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo) VALUES ('2023-01-02 00:00:00', '运费', 1.5, '202301020001');
INSERT INTO S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo) VALUES ('2023-01-02 00:00:00', '包装', 0.125, '202301020001');
INSERT INTO S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo) VALUES ('2023-01-02 00:00:00', '杂费', NULL, '202301020002');
INSERT INTO S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo) VALUES ('2023-01-02 00:00:00', '房租', 1000, '');
