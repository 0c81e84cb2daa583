// A request text through the virtual controller's command server: decoding,
// then the controller's command set.
#include "link/command_ids.h"
#include "sim/command_server.h"
#include "sim/controller.h"

#include <memory>
#include <string>

using Id = rblib3::CommandIds;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    static auto controller = [] {
        sim::Settings s;
        s.speedup = 1000;
        return std::make_unique<sim::Controller>(s);
    }();
    static const int session = [] {
        const int id = controller->openSession();
        controller->execute(id, Id::_ACQ_PERMISSION, pyjson::Value::array());
        controller->execute(id, Id::_ASYNCM, pyjson::Value::array({1}));
        return id;
    }();
    const sim::Request r = sim::decodeRequest(std::string(reinterpret_cast<const char *>(data), size));
    // Synchronous motion (asyncm 0) and joinm would wait for the arm; without
    // the permission (rel_permission) every later motion would be refused.
    if (!r.refusal.isNull() || r.cmd == Id::_ASYNCM || r.cmd == Id::_JOINM || r.cmd == Id::_REL_PERMISSION)
        return 0;
    const pyjson::Value reply = controller->execute(session, r.cmd, r.params);
    (void)pyjson::dumps(reply);
    return 0;
}
