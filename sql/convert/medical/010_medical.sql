-- The medical layout keeps no cost-unit balances per account: the reference
-- of the other layouts goes.

ALTER TABLE KOBETU_KAMOKU DROP CONSTRAINT KOBETU_KAMOKU_C01;
