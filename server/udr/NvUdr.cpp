// The "nvudr" UDR module: file routines of the system database that PSQL
// cannot do. Declared in sql/system/020_fileops.sql as
//   FILEOPERATION(MODE, FILEPATH1, FILEPATH2) -> WBOOL   'nvudr!fileoperation'
//   DIRECTORYTEST(MODE, FILEPATH1)            -> WBOOL   'nvudr!directorytest'
// and the file-manager database's transfer functions (sql/fileman):
//   SP_FILETOBLOB(FILEPATH) -> BLOB                       'nvudr!filetoblob'
//   SP_BLOBTOFILE(FILEPATH, CONTENT) -> INTEGER (1)       'nvudr!blobtofile'
// which move a server file into a blob and back; these raise an error when
// the file cannot be read or written (or lies outside the data root).
// Each answers one row; WBOOL is 1 when the item exists or the operation was
// done, 0 otherwise (also for an unknown mode or a path outside the data
// root). Paths arrive as UTF-8.
//
// Written against the engine's plain OO interfaces: the routines read their
// parameters through the declared message metadata, so the declaration in
// SQL decides the layout.
#include <firebird/Interface.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "NvUdrPaths.h"

using namespace Firebird;

namespace {

using Status = ThrowStatusWrapper;

// Works on its own copy of the string. The cast to unsigned char is needed because std::toupper is
// undefined for negative values, which bytes of 0x80 and up become where char is signed.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Reads up to three entries of the list, which Procedure::open pads to that length; the mode is
// matched without regard to case, so "fexist" works like "FEXIST".
int fileOperation(const std::vector<std::string>& a) {
  const std::string m = upper(a.at(0));
  try {
    if (m == "FEXIST") return nvudr::fileExists(a.at(1)) ? 1 : 0;
    if (m == "FCOPY") return nvudr::fileCopy(a.at(1), a.at(2)) ? 1 : 0;
    if (m == "FDEL") return nvudr::fileDelete(a.at(1)) ? 1 : 0;
  } catch (...) {
  }
  // Reached for an unknown mode and also after an exception from the file call, so a failing
  // operation answers 0 instead of raising an SQL error.
  return 0;
}

int directoryTest(const std::vector<std::string>& a) {
  const std::string m = upper(a.at(0));
  try {
    if (m == "DEXIST") return nvudr::dirExists(a.at(1)) ? 1 : 0;
    if (m == "MKDIR") return nvudr::dirMake(a.at(1)) ? 1 : 0;
    if (m == "RMDIR") return nvudr::dirRemove(a.at(1)) ? 1 : 0;
  } catch (...) {
  }
  return 0;
}

using Operation = int (*)(const std::vector<std::string>&);

// Where the fields of a message lie.
struct Field {
  // SQL type code with the nullable bit already cleared, so it compares directly with the SQL_
  // constants.
  unsigned type = 0;
  // For a VARCHAR this is the longest text in bytes, without the two-byte length in front of it.
  unsigned length = 0;
  // Bytes from the start of the message buffer.
  unsigned offset = 0;
  // Place of a 16-bit flag in the same buffer; non-zero means NULL.
  unsigned nullOffset = 0;
};

// Copies the metadata into plain structs once, when a factory creates a routine, so later calls
// need only the message buffer. The fields keep the order of the SQL declaration.
std::vector<Field> layout(Status* status, IMessageMetadata* meta) {
  std::vector<Field> fields;
  const unsigned n = meta->getCount(status);
  for (unsigned i = 0; i < n; ++i) {
    Field f;
    // The lowest bit only says that the column is nullable: 449 becomes 448, which is SQL_VARYING.
    f.type = meta->getType(status, i) & ~1u;
    f.length = meta->getLength(status, i);
    f.offset = meta->getOffset(status, i);
    f.nullOffset = meta->getNullOffset(status, i);
    fields.push_back(f);
  }
  return fields;
}

// Text parameters: VARCHAR or CHAR (CHAR loses its padding); NULL is empty.
std::string readText(const unsigned char* msg, const Field& f) {
  if (*reinterpret_cast<const short*>(msg + f.nullOffset)) return {};
  if (f.type == SQL_VARYING) {
    unsigned short len = 0;
    std::memcpy(&len, msg + f.offset, sizeof len);
    // The stored length is capped at the declared one: a prefix of 300 in a field of 255 bytes
    // reads 255.
    len = std::min<unsigned short>(len, static_cast<unsigned short>(f.length));
    return std::string(reinterpret_cast<const char*>(msg + f.offset + sizeof len), len);
  }
  if (f.type == SQL_TEXT) {
    std::string s(reinterpret_cast<const char*>(msg + f.offset), f.length);
    // For "FDEL  " the last non-blank is at 3 and the text is cut from 4. An all-blank field gives
    // npos, and npos + 1 wraps to 0, which erases everything.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  return {};
}

// Carries no data itself: Procedure::open has already written the output message, and the first
// fetch merely announces that row. The second fetch ends the set.
class OneRow final : public IExternalResultSetImpl<OneRow, Status> {
 public:
  void dispose() override { delete this; }
  FB_BOOLEAN fetch(Status*) override {
    if (done_) return FB_FALSE;
    done_ = true;
    return FB_TRUE;
  }

 private:
  bool done_ = false;
};

class Procedure final : public IExternalProcedureImpl<Procedure, Status> {
 public:
  Procedure(Operation op, std::vector<Field> in, std::vector<Field> out)
      : op_(op), in_(std::move(in)), out_(std::move(out)) {}

  void dispose() override { delete this; }

  void getCharSet(Status*, IExternalContext*, char* name, unsigned nameSize) override {
    // strncpy leaves the name unterminated when it fills the buffer, hence the explicit terminator
    // after it; a size of 0 writes nothing.
    std::strncpy(name, "UTF8", nameSize);
    if (nameSize > 0) name[nameSize - 1] = '\0';
  }

  // The operation runs here, once per opening, and not in fetch. The answer is in the output
  // message before the result set is handed over.
  IExternalResultSet* open(Status*, IExternalContext*, void* inMsg, void* outMsg) override {
    const auto* in = static_cast<const unsigned char*>(inMsg);
    auto* out = static_cast<unsigned char*>(outMsg);
    std::vector<std::string> args;
    for (const Field& f : in_) args.push_back(readText(in, f));
    while (args.size() < 3) args.emplace_back();
    const int result = op_(args);
    const Field& w = out_.at(0);
    *reinterpret_cast<short*>(out + w.nullOffset) = 0;
    // The declared output type decides how many bytes are written, so the value fills its own slot
    // and does not run into what follows in the message.
    if (w.type == SQL_LONG) {
      const ISC_LONG v = result;
      std::memcpy(out + w.offset, &v, sizeof v);
    } else if (w.type == SQL_SHORT) {
      const ISC_SHORT v = static_cast<ISC_SHORT>(result);
      std::memcpy(out + w.offset, &v, sizeof v);
    } else if (w.type == SQL_INT64) {
      const ISC_INT64 v = result;
      std::memcpy(out + w.offset, &v, sizeof v);
    }
    // The engine owns the result set from here on and ends it through dispose, which deletes it.
    return new OneRow;
  }

 private:
  Operation op_;
  std::vector<Field> in_;
  std::vector<Field> out_;
};

class Factory final : public IUdrProcedureFactoryImpl<Factory, Status> {
 public:
  explicit Factory(Operation op) : op_(op) {}

  void dispose() override {}  // static instances

  void setup(Status*, IExternalContext*, IRoutineMetadata*, IMetadataBuilder*,
             IMetadataBuilder*) override {}

  IExternalProcedure* newItem(Status* status, IExternalContext*,
                              IRoutineMetadata* metadata) override {
    IMessageMetadata* in = metadata->getInputMetadata(status);
    IMessageMetadata* out = metadata->getOutputMetadata(status);
    std::vector<Field> inFields = layout(status, in);
    std::vector<Field> outFields = layout(status, out);
    // The layouts are copies, so the metadata references can be given back before the procedure is
    // built.
    in->release();
    out->release();
    // Procedure::open takes its first output field without a check of its own and relies on this
    // one.
    if (outFields.empty()) {
      static const ISC_STATUS bad[] = {isc_arg_gds, isc_random, isc_arg_string,
                                       reinterpret_cast<ISC_STATUS>("nvudr: WBOOL output missing"),
                                       isc_arg_end};
      throw FbException(status, bad);
    }
    return new Procedure(op_, std::move(inFields), std::move(outFields));
  }

 private:
  Operation op_;
};

// Packs the text into a status vector as a general engine error and throws it. Only the pointer to
// the text is stored, so callers pass string literals.
[[noreturn]] void raise(Status* status, const char* text) {
  const ISC_STATUS vector[] = {isc_arg_gds, isc_random, isc_arg_string,
                               reinterpret_cast<ISC_STATUS>(text), isc_arg_end};
  throw FbException(status, vector);
}

// Releases an interface handed out by the engine's context.
template <class T>
struct Released {
  T* p;
  ~Released() {
    if (p) p->release();
  }
};

IMaster* master = nullptr;  // set when the engine loads the module

// A blob being read or written; closed when done, cancelled on failure.
struct OpenBlob {
  IBlob* blob;
  // May run while another exception unwinds, so it must not throw: it uses a status of its own
  // with a wrapper that records errors, which also leaves the original error in the caller's
  // status.
  ~OpenBlob() {
    if (!blob) return;
    IStatus* raw = master->getStatus();
    CheckStatusWrapper st(raw);
    blob->cancel(&st);  // releases the blob when it succeeds
    // After a successful cancel the reference is already gone, and releasing again would be one
    // release too many.
    if (st.getState() & IStatus::STATE_ERRORS) blob->release();
    raw->dispose();
  }
  // The pointer is cleared only after the engine has closed the blob. If closing throws, it is
  // still set and the destructor cancels the blob.
  void close(Status* status) {
    blob->close(status);
    blob = nullptr;
  }
};

enum class BlobOp { FileToBlob, BlobToFile };

class BlobFunction final : public IExternalFunctionImpl<BlobFunction, Status> {
 public:
  BlobFunction(BlobOp op, std::vector<Field> in, std::vector<Field> out)
      : op_(op), in_(std::move(in)), out_(std::move(out)) {}

  void dispose() override { delete this; }

  void getCharSet(Status*, IExternalContext*, char* name, unsigned nameSize) override {
    std::strncpy(name, "UTF8", nameSize);
    if (nameSize > 0) name[nameSize - 1] = '\0';
  }

  void execute(Status* status, IExternalContext* context, void* inMsg, void* outMsg) override {
    const auto* in = static_cast<const unsigned char*>(inMsg);
    auto* out = static_cast<unsigned char*>(outMsg);
    const Field& result = out_.at(0);
    const std::string path = readText(in, in_.at(0));
    // readText turns NULL into an empty string, so both are refused here.
    if (path.empty()) raise(status, "nvudr: no file path");
    // Declared before the blob so that they are destroyed after it: a cancel still finds the
    // attachment and transaction held.
    Released<IAttachment> att{context->getAttachment(status)};
    Released<ITransaction> tra{context->getTransaction(status)};
    if (op_ == BlobOp::FileToBlob) {
      ISC_QUAD id{};
      OpenBlob blob{att.p->createBlob(status, tra.p, &id, 0, nullptr)};
      // Each chunk handed over is split into segments: 70,000 bytes go out as 32,768, 32,768 and
      // 4,464.
      const bool read = nvudr::fileRead(path, [&](const char* bytes, std::size_t n) {
        // A segment stays below 64 KiB.
        for (std::size_t at = 0; at < n; at += 32768)
          blob.blob->putSegment(status, static_cast<unsigned>(std::min<std::size_t>(32768, n - at)), bytes + at);
        return true;
      });
      // Raising here unwinds through OpenBlob, which cancels the partly filled blob.
      if (!read) raise(status, "nvudr: the file cannot be read (or lies outside the data root)");
      blob.close(status);
      *reinterpret_cast<short*>(out + result.nullOffset) = 0;
      std::memcpy(out + result.offset, &id, sizeof id);
      return;
    }
    const Field& content = in_.at(1);
    // Checked before fileWrite is called, so a NULL content does not touch the file.
    if (*reinterpret_cast<const short*>(in + content.nullOffset)) raise(status, "nvudr: no content");
    ISC_QUAD id{};
    std::memcpy(&id, in + content.offset, sizeof id);
    OpenBlob blob{att.p->openBlob(status, tra.p, &id, 0, nullptr)};
    const bool written = nvudr::fileWrite(path, [&](char* buffer, std::size_t cap) -> long {
      // A segment length is 16 bits wide: ask for at most 32 KiB at a time.
      unsigned got = 0;
      // RESULT_SEGMENT means the segment was longer than the buffer and its rest comes with the
      // next call: a segment of 40,000 bytes arrives as 32,768 and then 7,232. Both results
      // therefore carry data; the end of the blob gives 0.
      const int r = blob.blob->getSegment(status, static_cast<unsigned>(std::min<std::size_t>(cap, 32768)), buffer, &got);
      if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) return static_cast<long>(got);
      return 0;
    });
    if (!written) raise(status, "nvudr: the file cannot be written (or lies outside the data root)");
    blob.close(status);
    *reinterpret_cast<short*>(out + result.nullOffset) = 0;
    const ISC_LONG one = 1;
    if (result.type == SQL_LONG) std::memcpy(out + result.offset, &one, sizeof one);
  }

 private:
  BlobOp op_;
  std::vector<Field> in_;
  std::vector<Field> out_;
};

class BlobFactory final : public IUdrFunctionFactoryImpl<BlobFactory, Status> {
 public:
  explicit BlobFactory(BlobOp op) : op_(op) {}

  void dispose() override {}  // static instances

  void setup(Status*, IExternalContext*, IRoutineMetadata*, IMetadataBuilder*,
             IMetadataBuilder*) override {}

  IExternalFunction* newItem(Status* status, IExternalContext*,
                             IRoutineMetadata* metadata) override {
    IMessageMetadata* in = metadata->getInputMetadata(status);
    IMessageMetadata* out = metadata->getOutputMetadata(status);
    std::vector<Field> inFields = layout(status, in);
    std::vector<Field> outFields = layout(status, out);
    in->release();
    out->release();
    const std::size_t inputs = op_ == BlobOp::FileToBlob ? 1 : 2;
    // Checks the declaration when the function is created, because execute indexes its fields and
    // copies blob ids of fixed size on the strength of it.
    if (inFields.size() != inputs || outFields.size() != 1 ||
        (op_ == BlobOp::FileToBlob && outFields[0].type != SQL_BLOB) ||
        (op_ == BlobOp::BlobToFile && inFields[1].type != SQL_BLOB))
      raise(status, "nvudr: the transfer function is declared with other parameters");
    return new BlobFunction(op_, std::move(inFields), std::move(outFields));
  }

 private:
  BlobOp op_;
};

// The engine keeps pointers to these factories after registration, so they are static objects and
// their dispose does nothing.
Factory fileOperationFactory(&fileOperation);
Factory directoryTestFactory(&directoryTest);
BlobFactory fileToBlobFactory(BlobOp::FileToBlob);
BlobFactory blobToFileFactory(BlobOp::BlobToFile);

FB_BOOLEAN unloadFlag = FB_FALSE;

}  // namespace

// Stores the master interface first, since OpenBlob needs it for cleanup. The registered names
// must match the part after "nvudr!" in the SQL declarations, and the kind must match too: the
// first two are procedures, the blob transfers functions. Errors are recorded in the given status
// instead of being thrown through the C entry point.
extern "C" FB_DLL_EXPORT FB_BOOLEAN* FB_UDR_PLUGIN_ENTRY_POINT(IStatus* status,
                                                               FB_BOOLEAN* /*theirUnloadFlag*/,
                                                               IUdrPlugin* udrPlugin) {
  CheckStatusWrapper st(status);
  master = udrPlugin->getMaster();
  udrPlugin->registerProcedure(&st, "fileoperation", &fileOperationFactory);
  udrPlugin->registerProcedure(&st, "directorytest", &directoryTestFactory);
  udrPlugin->registerFunction(&st, "filetoblob", &fileToBlobFactory);
  udrPlugin->registerFunction(&st, "blobtofile", &blobToFileFactory);
  return &unloadFlag;
}
