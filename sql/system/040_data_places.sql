-- Data places of client/server and SBC installations: the folders on the
-- data server that hold data sets, shared by all groups. Place 0 is the
-- main data folder; the rest start unnamed and are named by the operator.
CREATE TABLE DATAPLACEMAN (
  REC       INTEGER NOT NULL,
  ORDERKBN  INTEGER DEFAULT 0 NOT NULL,
  NAME      VARCHAR(40) DEFAULT '',
  PATH      VARCHAR(260) DEFAULT '',
  CONSTRAINT PK_DATAPLACEMAN PRIMARY KEY (REC)
);

SET TERM ^ ;

-- Prepares the catalogue slots (DATALIST_EX) of a newly named place for one
-- group: slot 1..MAXCNT, each with its folder below the place's folder
-- ("%.4d", joined with the separator the place's path already uses). Slots
-- that exist are kept as they are (a place named again keeps its data sets).
-- Returns every slot number of the place.
CREATE OR ALTER PROCEDURE SP_DATALIST_INSERT (
  PLACEREC  INTEGER,
  PLACEPATH VARCHAR(260),
  MAXCNT    INTEGER,
  GROUPNO   INTEGER = 0)
RETURNS (
  REC       INTEGER)
AS
DECLARE VARIABLE BASE VARCHAR(260);
DECLARE VARIABLE SEP CHAR(1);
BEGIN
  BASE = COALESCE(PLACEPATH, '');
  SEP = '/';
  IF (POSITION('\' IN BASE) > 0) THEN
    SEP = '\';
  WHILE (CHAR_LENGTH(BASE) > 1 AND (RIGHT(BASE, 1) = '/' OR RIGHT(BASE, 1) = '\')) DO
    BASE = LEFT(BASE, CHAR_LENGTH(BASE) - 1);
  REC = 1;
  WHILE (REC <= COALESCE(MAXCNT, 0)) DO
  BEGIN
    IF (NOT EXISTS(SELECT 1 FROM DATALIST_EX D
                   WHERE D.DATAPLACEREC = :PLACEREC AND D.GROUPID = :GROUPNO AND D.REC = :REC)) THEN
      INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, PASNAME, ENTTEXT)
      VALUES (:PLACEREC, :REC, :GROUPNO, :BASE || :SEP || LPAD(:REC, 4, '0'), '');
    SUSPEND;
    REC = REC + 1;
  END
END^

SET TERM ; ^
