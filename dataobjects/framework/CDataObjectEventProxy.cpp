/*
 * Makes the event proxy with its private key, which friendship opens to this function.
 */
#include "dataobjects/framework/CDataObjectEventProxy.h"

namespace scaffa {

std::shared_ptr<CDataObjectEventProxy> createDataObjectEventProxy() {
    return std::make_shared<CDataObjectEventProxy>(CDataObjectEventProxy::key());
}

} // namespace scaffa
