-- Server routines of the system database written in PSQL.

SET TERM ^ ;

-- Checks an operator's code and password and records the logon.
-- Answers one row:
--   NUM  -1  unknown operator or wrong password (also a composed code that
--            does not fit an INTEGER)
--        -3  the operator is logged on from another computer
--         0  accepted, logon recorded
--         1  accepted, a logon left behind by the same computer was replaced
--   LOGINCODE  the operator number to use (the one given)
--   JOBLEVEL   the operator's level (0 when refused)
-- The logon row is keyed by GROUPID x 10000 + OPCODE; the program deletes it
-- when it ends. Passwords compare exactly (trailing blanks count).
CREATE OR ALTER PROCEDURE LOGONUSERTEST (
  PCNAME      VARCHAR(63),
  GROUPID     INTEGER,
  OPCODE      INTEGER,
  APPVERSION  INTEGER,
  PASWORD     VARCHAR(16))
RETURNS (
  NUM         INTEGER,
  LOGINCODE   INTEGER,
  JOBLEVEL    INTEGER)
AS
  DECLARE VARIABLE STORED_PAS VARCHAR(16);
  DECLARE VARIABLE STORED_LEVEL INTEGER;
  DECLARE VARIABLE COMPOSED BIGINT;
  DECLARE VARIABLE OTHER_PC VARCHAR(63);
BEGIN
  NUM = -1;
  LOGINCODE = OPCODE;
  JOBLEVEL = 0;
  IF (GROUPID IS NULL OR OPCODE IS NULL) THEN
  BEGIN
    SUSPEND;
    EXIT;
  END

  SELECT PASWORD, JOBLEVEL FROM OPERATOR
   WHERE GROUPID = :GROUPID AND OPCODE = :OPCODE
    INTO :STORED_PAS, :STORED_LEVEL;
  IF (ROW_COUNT = 0) THEN
  BEGIN
    SUSPEND;
    EXIT;
  END

  -- '=' ignores trailing blanks; compare the lengths as well.
  IF (COALESCE(STORED_PAS, '') <> COALESCE(PASWORD, '')
      OR CHAR_LENGTH(COALESCE(STORED_PAS, '')) <> CHAR_LENGTH(COALESCE(PASWORD, ''))) THEN
  BEGIN
    SUSPEND;
    EXIT;
  END

  COMPOSED = CAST(GROUPID AS BIGINT) * 10000 + OPCODE;
  IF (COMPOSED > 2147483647 OR COMPOSED < -2147483648) THEN
  BEGIN
    SUSPEND;
    EXIT;
  END

  OTHER_PC = NULL;
  SELECT PCNAME FROM LOGONUSERLIST WHERE OPCODE = :COMPOSED INTO :OTHER_PC;
  IF (ROW_COUNT > 0) THEN
  BEGIN
    IF (UPPER(COALESCE(OTHER_PC, '')) <> UPPER(COALESCE(PCNAME, ''))) THEN
    BEGIN
      NUM = -3;
      SUSPEND;
      EXIT;
    END
    UPDATE LOGONUSERLIST
       SET GROUPID = :GROUPID, LOGINCODE = :OPCODE, PCNAME = :PCNAME,
           APPVERSION = :APPVERSION, ATTACHMENT_ID = CURRENT_CONNECTION,
           LOGONTIME = CURRENT_TIMESTAMP
     WHERE OPCODE = :COMPOSED;
    NUM = 1;
  END
  ELSE
  BEGIN
    INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, LOGINCODE, PCNAME, APPVERSION, ATTACHMENT_ID)
    VALUES (:COMPOSED, :GROUPID, :OPCODE, COALESCE(:PCNAME, ''), COALESCE(:APPVERSION, 0),
            CURRENT_CONNECTION);
    NUM = 0;
  END
  JOBLEVEL = STORED_LEVEL;
  SUSPEND;

  -- Another computer recorded the same logon at the same moment.
  WHEN GDSCODE unique_key_violation, GDSCODE lock_conflict, GDSCODE update_conflict DO
  BEGIN
    NUM = -3;
    JOBLEVEL = 0;
    SUSPEND;
  END
END^

-- Records an event of the program.
CREATE OR ALTER PROCEDURE SP_SETEVENT (
  EVENTNO  INTEGER,
  OPCODE   INTEGER,
  TXT      VARCHAR(4000))
AS
BEGIN
  INSERT INTO EVENTLOG (REC, EVENTNO, OPCODE, TXT)
  VALUES (NEXT VALUE FOR EVENTLOG_GEN, COALESCE(:EVENTNO, 0), COALESCE(:OPCODE, 0),
          COALESCE(:TXT, ''));
END^

-- Short (8.3) names do not exist on this server: the name is its own short form.
CREATE OR ALTER PROCEDURE LONGTOSHORTFILENAME (
  LONGNAME  VARCHAR(1024))
RETURNS (
  SHORTNAME VARCHAR(1024))
AS
BEGIN
  SHORTNAME = LONGNAME;
  SUSPEND;
END^

-- At most one size row per operator and form: a new row for a pair that is
-- already stored replaces the stored one.
CREATE OR ALTER TRIGGER FORMRSIZE_BI FOR FORMRSIZE
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  DELETE FROM FORMRSIZE WHERE OPCODE = NEW.OPCODE AND FMNAME = NEW.FMNAME;
END^

SET TERM ; ^
