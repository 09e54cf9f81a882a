-- File-manager database: short-lived file contents moved between a client
-- and the server (CONTENT_ID "FMZ_<operator code>").
CREATE TABLE FILETRANS (
  CONTENT_ID  VARCHAR(40) NOT NULL,
  CONTENT     BLOB SUB_TYPE BINARY,
  CONSTRAINT PK_FILETRANS PRIMARY KEY (CONTENT_ID)
);
