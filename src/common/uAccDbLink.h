#pragma once
// The connections of the data module as the shared code reaches them.
//
// The shared unit sits below the data module, so it cannot name it. The data
// module fills this link when it is created and clears it when it is destroyed;
// the query factories, the key-value stores and the error logs read it. The
// pointers are not owned here.

class TIBDatabase;
class TIBTransaction;

struct TAccDbLink {
    TIBDatabase* IBDatabaseDEF = nullptr;          // the system database
    TIBTransaction* IBTransactionDEF = nullptr;    // its default transaction
    TIBDatabase* IBDatabaseDAT = nullptr;          // the open data set
    TIBTransaction* IBTransactionDAT = nullptr;    // its default (read committed) transaction
    TIBTransaction* IBTransactionDATSS = nullptr;  // its snapshot transaction
};

// The current link (all nil when no data module is alive).
const TAccDbLink& AccDbLink();
void SetAccDbLink(const TAccDbLink& link);
void ClearAccDbLink();

// Installs a link for the lifetime of the object and puts the previous one back.
class TAccDbLinkScope {
public:
    explicit TAccDbLinkScope(const TAccDbLink& link);
    ~TAccDbLinkScope();
    TAccDbLinkScope(const TAccDbLinkScope&) = delete;
    TAccDbLinkScope& operator=(const TAccDbLinkScope&) = delete;

private:
    TAccDbLink m_previous;
};
