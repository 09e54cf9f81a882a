-- The medical chart: accounts carry the facility-comparison summary code
-- (GROUPM3) beside the two classifications, and a summary line may appear
-- once per business category (the same KGROUP under different TL_JIGYOU
-- bits).
ALTER TABLE KAMOKUMST ADD GROUPM3 VARCHAR(10) DEFAULT '';
ALTER TABLE ACCTOTALNAME DROP CONSTRAINT PK_ACCTOTALNAME;
ALTER TABLE ACCTOTALNAME ADD CONSTRAINT PK_ACCTOTALNAME PRIMARY KEY (KGROUP, TL_JIGYOU);
