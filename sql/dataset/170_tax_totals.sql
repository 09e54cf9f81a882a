-- The tax totals of the suspense tax accounts (KAMOKU_TAX) recounted from the
-- live journal, as the journal procedures keep them: each taxed side's tax on
-- its own side, by its kind, branch, department and period. A data set of an
-- earlier layout, whose journal procedures left the table empty, gets its
-- totals with the structure update; SP_SIWAKE_TAX_RECOUNT serves any later
-- rebuild of the totals.

SET TERM ^ ;

CREATE OR ALTER PROCEDURE SP_SIWAKE_TAX_RECOUNT
AS
BEGIN
  DELETE FROM KAMOKU_TAX;
  INSERT INTO KAMOKU_TAX (KKUBUN, SCODE, BCODE, MNUM, KAR, KAS)
    SELECT T.KK, T.SCODE, T.BCODE, T.MNUM, SUM(IIF(T.TAISHAKU = 1, T.ZEI, 0)), SUM(IIF(T.TAISHAKU = 1, 0, T.ZEI))
      FROM (SELECT FN_SIWAKE_TAX_KIND(S.TAXUH, S.TAXCODE) AS KK, S.SCODE, S.BCODE, S.MNUM, S.TAISHAKU, S.ZEI
              FROM SIWAKE S
              WHERE S.DELFLG = 0 AND S.ZEI <> 0) T
      WHERE T.KK > 0
      GROUP BY T.KK, T.SCODE, T.BCODE, T.MNUM;
END^

SET TERM ; ^

EXECUTE PROCEDURE SP_SIWAKE_TAX_RECOUNT;
