/*
 * Keeps a root's workspaces and finishes building the root itself. Adding makes a workspace, wires
 * it to its tickers and the root, stores it and only then tells the listeners; removing takes it
 * out before telling them. Both go through one notification step, which serves the registered
 * listeners first and the event's subscribers second. The root's tickers and executions are those
 * of its default workspace.
 */
#include "api/workspace/WorkSpaces.h"

#include "api/common/CollectionIndex.h"
#include "api/core/KorvaneAPI.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpacesInternal.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"

namespace korvane {

std::shared_ptr<WorkSpace> WorkSpaces::add(std::string_view name) {
    auto workSpace = std::make_shared<WorkSpace>(platform::Passkey<WorkSpaces>{});
    // Registration uses weak_from_this, so it must wait until make_shared has given the workspace
    // an owner; in the constructor that pointer would still be empty.
    workSpace->listenToTickers(platform::libraryKey);
    workSpace->name(name);
    workSpace->korvaneAPI(platform::libraryKey, root_);
    workSpaces_.Add(workSpace, name);
    notifyChange(velmora::CollectionItemAdded, workSpace);
    return workSpace;
}

std::shared_ptr<WorkSpace> WorkSpaces::item(const platform::Variant& index) const {
    return itemAt(workSpaces_, index);
}

void WorkSpaces::remove(const std::shared_ptr<WorkSpace>& pWorkspace) {
    // By identity: after a rename, the current name may be another workspace's key.
    int32_t position = 0;
    for (int32_t i = 1; i <= workSpaces_.Count(); ++i) {
        if (workSpaces_.Item(i) == pWorkspace) {
            position = i;
            break;
        }
    }
    if (position == 0)
        platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, "Korvane25.WorkSpaces::remove");
    auto self = shared_from_this();
    workSpaces_.Remove(position);
    notifyChange(velmora::CollectionItemRemoved, pWorkspace);
}

void WorkSpaces::addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value) {
    listeners_.add(std::move(value));
}

void WorkSpaces::removeCollectionChangeListener(const velmora::CollectionChangeListener* value) {
    listeners_.remove(value);
}

void WorkSpaces::notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<WorkSpace>& workSpace) {
    // Keeps the collection alive while listeners run, even if one of them drops the last outside
    // reference.
    auto self = shared_from_this();
    const velmora::CollectionChangeEvent ev{self, changeType, workSpace};
    listeners_.notify([&](velmora::CollectionChangeListener& l) { l.Change(ev); });
    CollectionChanged(ev);
}

std::shared_ptr<WorkSpaces> createWorkSpaces() {
    return std::shared_ptr<WorkSpaces>(new WorkSpaces());
}

void KorvaneAPI::constructWorkSpaces() {
    auto self = shared_from_this();
    workSpaces_ = createWorkSpaces();
    // Must come before add, which hands root_ to the new workspace; otherwise "$default" would
    // have no root to report a fatal error to.
    workSpaces_->korvaneAPI(platform::libraryKey, self);
    defaultWorkSpace_ = workSpaces_->add("$default");
    tickers_ = defaultWorkSpace_->Tickers();
    executions_ = defaultWorkSpace_->Executions();
}

std::shared_ptr<KorvaneAPI> createKorvaneAPI() {
    auto root = std::make_shared<KorvaneAPI>(KorvaneAPI::key());
    root->construct();
    root->constructWorkSpaces();
    return root;
}

} // namespace korvane
