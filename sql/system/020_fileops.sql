-- File operations on the database server's own file system. PSQL cannot
-- reach files, so these run in the server-side plugin "nvudr" (external
-- engine UDR); they act only below the data root configured for it and
-- answer WBOOL 0 for anything outside it.

-- MODE 'FEXIST' (file exists), 'FCOPY' (copy FILEPATH1 to FILEPATH2),
-- 'FDEL' (delete file). WBOOL 1 = exists / done.
CREATE OR ALTER PROCEDURE FILEOPERATION (
  MODE       VARCHAR(10),
  FILEPATH1  VARCHAR(1024),
  FILEPATH2  VARCHAR(1024))
RETURNS (
  WBOOL      INTEGER)
EXTERNAL NAME 'nvudr!fileoperation'
ENGINE UDR;

-- MODE 'DEXIST' (folder exists), 'MKDIR' (create, with missing parents),
-- 'RMDIR' (remove the folder with its contents; never the data root). WBOOL 1 = exists / done.
CREATE OR ALTER PROCEDURE DIRECTORYTEST (
  MODE       VARCHAR(10),
  FILEPATH1  VARCHAR(1024))
RETURNS (
  WBOOL      INTEGER)
EXTERNAL NAME 'nvudr!directorytest'
ENGINE UDR;
