// The root's workspaces, keyed by the name given to add (compared without regard to case), in order of
// addition. The root adds "$default" first and keeps its own reference to it. Made only by the root;
// holds the root weakly.
#pragma once
#include "platform/Event.h"
#include "platform/KeyedCollection.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "velmora/CollectionChangeListener.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace korvane {

class KorvaneAPI;
class WorkSpace;

class WorkSpaces : public platform::Object, public std::enable_shared_from_this<WorkSpaces> {
    using Items = platform::KeyedCollection<std::shared_ptr<WorkSpace>>;

public:
    int32_t Count() const { return workSpaces_.Count(); }
    // A name already present (in any case) raises 457 and nothing is reported.
    std::shared_ptr<WorkSpace> add(std::string_view name);
    void addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value);
    // A name or a position from 1.
    std::shared_ptr<WorkSpace> item(const platform::Variant& index) const;
    // Removes that very workspace, whatever it is called now; 5 when it is not in the collection.
    void remove(const std::shared_ptr<WorkSpace>& pWorkspace);
    void removeCollectionChangeListener(const velmora::CollectionChangeListener* value);

    Items::const_iterator begin() const { return workSpaces_.begin(); }
    Items::const_iterator end() const { return workSpaces_.end(); }

    platform::Event<const velmora::CollectionChangeEvent&> CollectionChanged;

    // library-only
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<KorvaneAPI> value) { root_ = std::move(value); }

protected:
    WorkSpaces() = default;
    friend std::shared_ptr<WorkSpaces> createWorkSpaces();

private:
    void notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<WorkSpace>& workSpace);

    Items workSpaces_;
    platform::ListenerList<velmora::CollectionChangeListener> listeners_;
    std::weak_ptr<KorvaneAPI> root_;
};

} // namespace korvane
