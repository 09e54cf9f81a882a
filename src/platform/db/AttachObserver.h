#pragma once
// Told after every call that may have loaded or started the database engine
// (an attachment, a creation, a service attachment; a failed one as well):
// the engine takes over process-wide settings then, such as the handlers of
// the end signals, and the program may want to put its own back.

namespace platform::fb {

using AttachObserver = void (*)();
// One observer for the process (nullptr: none). It may be called on any thread.
void setAttachObserver(AttachObserver observer);
void notifyAttached();

} // namespace platform::fb
