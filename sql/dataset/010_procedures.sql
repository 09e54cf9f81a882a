-- Server routines of the data-set database written in PSQL.

SET TERM ^ ;

-- Absolute value of an amount, used inside sums over amount columns.
-- Works on NUMERIC(18,4) so that amounts keep every yen and decimal.
CREATE OR ALTER FUNCTION F_DOUBLEABS (X NUMERIC(18,4))
RETURNS NUMERIC(18,4)
AS
BEGIN
  RETURN ABS(X);
END^

-- Ends the operation history of an operator's dialog: the open rows move to
-- OPINF_LOG with the state the dialog ended in.
CREATE OR ALTER PROCEDURE OPINF_DELETE (
  OPCODE   INTEGER,
  JOBNAME  VARCHAR(100),
  STATE    VARCHAR(20))
AS
BEGIN
  INSERT INTO OPINF_LOG (REC, OPCODE, JOBNAME, PCNAME, OPENTIME, STATE)
    SELECT NEXT VALUE FOR OPINF_LOG_GEN, O.OPCODE, O.JOBNAME, O.PCNAME, O.OPENTIME,
           COALESCE(:STATE, '')
      FROM OPINF O
     WHERE O.OPCODE = :OPCODE AND O.JOBNAME = :JOBNAME;
  DELETE FROM OPINF WHERE OPCODE = :OPCODE AND JOBNAME = :JOBNAME;
END^

SET TERM ; ^
