-- Rows every data set starts with: the definition row and its version.
INSERT INTO ACCDEF1 (REC) VALUES (1);
INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (1, 17, 0, 0);
