-- A top directory for the first customers.
INSERT INTO S_ClassType (ClassId, prentId, nodeName) VALUES (1, NULL, '我的朋友');

-- Labels of the nine user-defined customer fields; MyField10 to MyField12 have fixed uses and no row.
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES ('MyField1', '自定义字段1', '自定义字段1', 1);
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES ('MyField2', '自定义字段2', '自定义字段2', 1);
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES ('MyField3', '自定义字段3', '自定义字段3', 1);
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES ('MyField4', '自定义字段4', '自定义字段4', 1);
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES ('MyField5', '自定义字段5', '自定义字段5', 1);
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES ('MyField6', '自定义字段6', '自定义字段6', 1);
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES ('MyField7', '自定义字段7', '自定义字段7', 1);
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES ('MyField8', '自定义字段8', '自定义字段8', 1);
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES ('MyField9', '自定义字段9', '自定义字段9', 1);
