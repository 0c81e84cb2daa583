// The program's one command client as start-up opened it, shared by every
// thread: start-up makes it; the link watch empties it when the link is
// lost. Only the composition and start-up layer reads it; everything below
// is handed a source of the client. Each value is written whole; the client
// serialises its own exchanges.
#pragma once

#include "link/rblib3.h"

#include <atomic>
#include <memory>

namespace commandlink {

// Empty until start-up makes it, cleared when the link is lost. Always take a
// copy (client()) before use.
std::shared_ptr<rblib3::Robot> client();
void setClient(std::shared_ptr<rblib3::Robot> client);

// False until the client's first successful open.
extern std::atomic<bool> opened;

} // namespace commandlink
