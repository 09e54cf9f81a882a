-- Tables of the data-set database that the balance computation reads beside
-- the chart and the period totals (whose balance columns are part of their
-- own definitions): the tax totals of the suspense tax accounts, the layout
-- lines of the A4, A3 and statements forms, and branch and department groups.
-- Amounts are NUMERIC(18,4); codes are VARCHAR, so that a blank code " "
-- compares equal to the empty text (the account's own row).

-- Tax totals of the suspense consumption-tax accounts per period number
-- (KKUBUN 1 received tax, 2 paid tax).
CREATE TABLE KAMOKU_TAX (
  KKUBUN  INTEGER NOT NULL,
  SCODE   VARCHAR(2) DEFAULT '' NOT NULL,
  BCODE   VARCHAR(10) DEFAULT '' NOT NULL,
  MNUM    INTEGER NOT NULL,
  KAR     NUMERIC(18,4) DEFAULT 0 NOT NULL,
  KAS     NUMERIC(18,4) DEFAULT 0 NOT NULL,
  CONSTRAINT PK_KAMOKU_TAX PRIMARY KEY (KKUBUN, SCODE, BCODE, MNUM)
);

-- Layout lines of the A4, A3 and statements forms; accounts point at a line
-- through KAMOKUMST.EXT1_A4 / EXT1_A3 / EXT1_KS = REC.
CREATE TABLE EXTERA4 (
  REC     INTEGER NOT NULL,
  KGROUP  VARCHAR(10) DEFAULT '' NOT NULL,
  SUBREC  INTEGER DEFAULT 0 NOT NULL,
  KNAME1  VARCHAR(60) DEFAULT '',
  CONSTRAINT PK_EXTERA4 PRIMARY KEY (REC)
);
CREATE TABLE EXTERA3 (
  REC     INTEGER NOT NULL,
  KGROUP  VARCHAR(10) DEFAULT '' NOT NULL,
  SUBREC  INTEGER DEFAULT 0 NOT NULL,
  KNAME1  VARCHAR(60) DEFAULT '',
  CONSTRAINT PK_EXTERA3 PRIMARY KEY (REC)
);
CREATE TABLE EXTERKS (
  REC           INTEGER NOT NULL,
  KGROUP        VARCHAR(10) DEFAULT '' NOT NULL,
  SUBREC        INTEGER DEFAULT 0 NOT NULL,
  KNAME1        VARCHAR(60) DEFAULT '',
  -- Hand-entered opening and closing amounts of the statement lines.
  KNAMELOCK     INTEGER DEFAULT 0 NOT NULL,
  AO_KISHUZAN   NUMERIC(18,4) DEFAULT 0 NOT NULL,
  AO_KIMATUZAN  NUMERIC(18,4) DEFAULT 0 NOT NULL,
  CONSTRAINT PK_EXTERKS PRIMARY KEY (REC)
);

-- Branch groups, department groups and the departments of a branch.
CREATE TABLE SISETUGROUPLIST (
  GCODE  VARCHAR(10) NOT NULL,
  SCODE  VARCHAR(2) NOT NULL,
  CONSTRAINT PK_SISETUGROUPLIST PRIMARY KEY (GCODE, SCODE)
);
CREATE TABLE GROUPLIST (
  GCODE  VARCHAR(10) NOT NULL,
  BCODE  VARCHAR(10) NOT NULL,
  CONSTRAINT PK_GROUPLIST PRIMARY KEY (GCODE, BCODE)
);
CREATE TABLE SISETUBUM (
  SCODE  VARCHAR(2) NOT NULL,
  BCODE  VARCHAR(10) NOT NULL,
  CONSTRAINT PK_SISETUBUM PRIMARY KEY (SCODE, BCODE)
);

-- The period totals by account and sub-account are indexed with the journals
-- (110_indexes.sql).
CREATE INDEX IDX_KAKOZAN_A03 ON KAKOZAN (KCODE, NENDO);
-- Earlier years of one sub-account (the monthly balances by account and
-- sub-account).
CREATE INDEX IDX_KAKOZAN_A04 ON KAKOZAN (KCODE, HCODE, NENDO);
CREATE INDEX IDX_KAMOKUMST_A02 ON KAMOKUMST (EXT1_KS);
