-- Moving a file between the server's file system and a client through a
-- FILETRANS row. PSQL cannot reach files, so these run in the server-side
-- plugin "nvudr" (external engine UDR); they act only below the data root
-- configured for it and raise an error for anything they cannot read or
-- write there.

-- The bytes of a server file as a blob.
CREATE OR ALTER FUNCTION SP_FILETOBLOB (
  FILEPATH  VARCHAR(1024))
RETURNS BLOB SUB_TYPE BINARY
EXTERNAL NAME 'nvudr!filetoblob'
ENGINE UDR;

-- Writes the blob into a server file (complete or not at all); answers 1.
CREATE OR ALTER FUNCTION SP_BLOBTOFILE (
  FILEPATH  VARCHAR(1024),
  CONTENT   BLOB SUB_TYPE BINARY)
RETURNS INTEGER
EXTERNAL NAME 'nvudr!blobtofile'
ENGINE UDR;
