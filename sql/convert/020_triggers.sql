-- Rules that only the older format's data sets keep, part of the initial
-- images of the migration. Under this system's writes both kinds of data
-- set end the same:
-- - it never updates a version row (it adds one per layout reached);
-- - where it inserts a balance row of the common department "00" into a data
--   set that may be converted (the consolidation) it writes the shares of
--   100 % itself; data sets made here keep a share of 0 % written on purpose;
-- - the consolidation inserts a branch's balance rows only for departments
--   the branch's rows already name, so no branch takes up a department
--   through it; data sets made here keep a branch's department rows without
--   turning its department management on.
-- The bookkeeping triggers of every data set are in the data-set layout
-- (sql/dataset/150_core_triggers.sql).

SET TERM ^ ;

CREATE OR ALTER TRIGGER ACCVERSION_AFTER_UPDATE FOR ACCVERSION ACTIVE AFTER UPDATE POSITION 0 AS
BEGIN
  -- A version row records a layout the data set reached: it never goes back.
  IF (NEW.MAJOR * 1000000 + NEW.MINOR1 * 1000 + NEW.MINOR2 < OLD.MAJOR * 1000000 + OLD.MINOR1 * 1000 + OLD.MINOR2) THEN
    EXCEPTION E_NV_REFUSED 'ACCVERSION: a version row cannot be lowered';
END^

CREATE OR ALTER TRIGGER KAMOKUSZ_AFTER_INSET505 FOR KAMOKU_SZ ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  -- Allocation shares of the common department "00" start at 100 %.
  IF (NEW.BCODE = '00' AND NEW.HAIBUN01 = 0) THEN
    UPDATE KAMOKU_SZ SET HAIBUN01 = 100, HAIBUN02 = 100, HAIBUN03 = 100, HAIBUN04 = 100, HAIBUN05 = 100, HAIBUN06 = 100,
      HAIBUN07 = 100, HAIBUN08 = 100, HAIBUN09 = 100, HAIBUN10 = 100, HAIBUN11 = 100, HAIBUN12 = 100,
      HAIBUN13 = 100, HAIBUN14 = 100, HAIBUN15 = 100, HAIBUN16 = 100
    WHERE SCODE = NEW.SCODE AND KCODE = NEW.KCODE AND HCODE = NEW.HCODE AND BCODE = NEW.BCODE;
END^

CREATE OR ALTER TRIGGER KAMOKUSZ_AFTER_INSET FOR KAMOKU_SZ ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  -- A balance row of a branch makes the department part of that branch.
  IF (NEW.SCODE > '' AND NEW.BCODE > '' AND EXISTS (SELECT 1 FROM BUMONMST WHERE BCODE = NEW.BCODE)
      AND NOT EXISTS (SELECT 1 FROM SISETUBUM WHERE SCODE = NEW.SCODE AND BCODE = NEW.BCODE)) THEN
    INSERT INTO SISETUBUM (SCODE, BCODE) VALUES (NEW.SCODE, NEW.BCODE);
END^

SET TERM ; ^
