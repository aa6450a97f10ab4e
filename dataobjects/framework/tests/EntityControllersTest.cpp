// The editing controllers with the recording form and real exchanges, on both backends: the form's
// command states for each entity event, finds by identity and by name, the three answers to unsaved
// changes, selecting, saving and undoing.
#include "dataobjects/framework/CEntityFormController.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/tests/EntityFixture.h"
#include "testing/fakes/FakeEntityFormAdaptor.h"

namespace {

using Log = std::vector<std::string>;

// Each test starts with four stored exchanges, and ids follows the order of their names: 0 is
// NYSE, 1 CME, 2 CBOT and 3 LSE. The log is cleared at the end of the set-up, so tests see only
// the calls they cause themselves.
class EntityControllersTest : public ledgerlytest::EntityTest {
public:
    void SetUp() override {
        EntityTest::SetUp();
        // A skip inside the base set-up returns only from that function, so this one has to stop
        // as well.
        if (IsSkipped()) return;
        for (const char* name : {"NYSE", "CME", "CBOT", "LSE"}) {
            auto e = exchanges->makeNew();
            e->name(name);
            e->ApplyEdit();
            ids.push_back(e->id());
        }
        controller->entityFormAdaptor(form);
        controller->dataObjectFactory(std::dynamic_pointer_cast<scaffa::IDataObjectFactory>(exchanges));
        form->log->clear();
    }
    // Calls on the form's proxy stand for the user's commands; what the controller does in answer
    // is read from the form's log.
    scaffa::CEntityFormAdaptorProxy& user() { return *form->proxy; }
    // The result is null when there is no current entity, which the tests use to check that the
    // controller has let go of one.
    std::shared_ptr<ledgerly::CExchange> current() {
        return std::dynamic_pointer_cast<ledgerly::CExchange>(controller->objectController()->current());
    }
    // Counts rows in the table itself, so the answer shows what was really written and not what an
    // entity holds in memory.
    int64_t stored(const std::string& name) {
        return outside()
            ->execute("SELECT COUNT(*) FROM exchange WHERE Name = $1", {dbaccess::Value(name)})
            .rows[0][0]
            .asInteger();
    }
    std::string selected(size_t i) { return "objectSelected " + std::to_string(ids[i]); }

    std::shared_ptr<ledgerly::CExchangeFactory> exchanges = ledgerly::createExchangeFactory();
    std::shared_ptr<testsupport::FakeEntityFormAdaptor> form = std::make_shared<testsupport::FakeEntityFormAdaptor>();
    std::shared_ptr<scaffa::CEntityFormController> controller = scaffa::createEntityFormController();
    std::vector<int32_t> ids;
};

TEST_P(EntityControllersTest, TheFormIsWiredToTheProxy) {
    auto fresh = std::make_shared<testsupport::FakeEntityFormAdaptor>();
    auto c = scaffa::createEntityFormController();
    c->entityFormAdaptor(fresh);
    // Attaching the form makes one call, which hands over the proxy. No command states are sent
    // until an entity raises events.
    EXPECT_EQ(*fresh->log, (Log{"eventProxy"}));
    EXPECT_TRUE(fresh->proxy);
    EXPECT_FALSE(c->objectController()->enabled());
}

TEST_P(EntityControllersTest, CommandStatesPerEvent) {
    const Log onClean{"disableSave",         "disableUndo", "enableFindIDField",
                      "enableFindNameField", "enableFind",  "enableNew"};
    const Log onInvalid{"disableSave",          "enableUndo",  "disableFindIDField",
                        "disableFindNameField", "disableFind", "disableNew"};
    // There is no enableUndo here: the entity was already dirty before it became valid again, so
    // undo had been enabled by the earlier edit.
    const Log onValidWhileDirty{"enableSave", "enableFindIDField", "enableFindNameField", "enableFind", "enableNew"};
    struct Case {
        const char* what;
        std::function<void(ledgerly::CExchange&)> act;
        Log calls;
    };
    // Each case acts on NYSE, found again by ids[0] at the start of the pass. The deletion has to
    // stay last, because it removes that row.
    const std::vector<Case> cases = {
        {"a valid edit: evDirty while valid enables save", [](ledgerly::CExchange& e) { e.name("NYSE2"); },
         Log{"enableSave", "enableUndo"}},
        {"an invalid edit: evInvalid, then evDirty while invalid leaves save off",
         [](ledgerly::CExchange& e) { e.name(""); },
         [&] {
             Log l = onInvalid;
             // The empty name raises evInvalid, which gives the six calls of onInvalid, and then
             // evDirty, which adds enableUndo but not enableSave because the entity is still
             // invalid.
             l.push_back("enableUndo");
             return l;
         }()},
        {"valid again while dirty",
         [](ledgerly::CExchange& e) {
             e.name("");
             e.name("NYSE3");
         },
         [&] {
             Log l = onInvalid;
             l.push_back("enableUndo");
             l.insert(l.end(), onValidWhileDirty.begin(), onValidWhileDirty.end());
             return l;
         }()},
        {"ApplyEdit of a clean entity: evClean, then evValid while clean does nothing",
         [](ledgerly::CExchange& e) { e.ApplyEdit(); }, onClean},
        {"a deletion applied: evDeleted changes nothing",
         [](ledgerly::CExchange& e) {
             e.Delete();
             e.ApplyEdit();
         },
         onClean},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user().find(ids[0]);
        form->log->clear();
        c.act(*current());
        EXPECT_EQ(*form->log, c.calls);
        // Undoing the case's edit lets the next pass find NYSE with its stored name and nothing
        // pending. A deleted entity is not undone. The answer then goes back to 6, which applies
        // changes; 7 discards them.
        form->instructions = 7;
        if (current() && !current()->IsDeleted()) user().undo();
        form->instructions = 6;
    }
}

TEST_P(EntityControllersTest, FindsByIdentityAndByName) {
    user().find(ids[1]);
    EXPECT_EQ(*form->log, (Log{"clearSelectionFields", "disableFind", "disableNew", selected(1)}));

    form->log->clear();
    current()->name("CME Group");
    // Clears the calls caused by the edit itself, so that the next comparison holds only those
    // made by find.
    form->log->clear();
    // No exchange has this identity. The pending edit is dealt with before the lookup, so the new
    // name is stored although the find fails, and no entity is current afterwards.
    user().find(999999);
    EXPECT_EQ(*form->log, (Log{"changedObjectInstructions", "disableSave", "disableUndo", "enableFindIDField",
                               "enableFindNameField", "enableFind", "enableNew", "focusFindID", "enableFind",
                               "dataObjectDoesNotExist"}))
        << "the dirty entity applied first, its events still reaching the form";
    EXPECT_EQ(stored("CME Group"), 1);
    EXPECT_FALSE(current());

    form->log->clear();
    // With an identity of 0 the search goes by name.
    user().find(0, "LSE");
    EXPECT_EQ(form->log->back(), selected(3)) << "by exact name";

    form->log->clear();
    user().find(0, "NY%");
    EXPECT_EQ(*form->log, (Log{"clearSelectionFields", "disableFind", "disableNew", selected(0)}))
        << "one summary row: selected without a choice";

    form->log->clear();
    // Two names match, CBOT and the renamed CME Group, so the form gets a list of two rows to
    // choose from. Nothing becomes current until objectKey brings back the chosen identity as
    // text.
    user().find(0, "C%");
    EXPECT_EQ(*form->log, (Log{"selectObject 2"}));
    EXPECT_FALSE(current()) << "the clean entity was left; the choice is the form's";
    form->log->clear();
    user().objectKey(std::to_string(ids[2]));
    EXPECT_EQ(form->log->back(), selected(2));

    form->log->clear();
    user().find(0, "Z%");
    EXPECT_EQ(*form->log, (Log{"selectionSetEmpty", "enableFindIDField", "enableFindNameField", "enableFind"}));
    EXPECT_FALSE(current());

    form->log->clear();
    // With neither an identity nor a name the command does nothing, not even a change of command
    // states.
    user().find(0, "");
    EXPECT_TRUE(form->log->empty());
}

TEST_P(EntityControllersTest, AnswersToUnsavedChangesApplyDiscardOrAbandon) {
    struct Case {
        int16_t answer;
        bool stays;
        int64_t storedEdited;
    };
    // Answer 6 applies the edit and moves on, 7 discards it and moves on, and 2 abandons the
    // command, so the edited entity stays current and unsaved.
    for (const Case c : {Case{6, false, 1}, Case{7, false, 0}, Case{2, true, 0}}) {
        SCOPED_TRACE(c.answer);
        form->instructions = 6;
        user().find(ids[3]);
        current()->notes("");
        current()->ApplyEdit();
        current()->name("LSE edited");
        // This pointer keeps the entity alive after the controller has moved on, so its state can
        // still be checked.
        const auto dirty = current();
        form->instructions = c.answer;
        for (const auto& command :
             std::vector<std::function<void()>>{[&] { user().makenew(); }, [&] { user().find(ids[0]); }}) {
            command();
            // When the answer lets the command go ahead, makenew has already left the entity and
            // there is nothing more to ask about. Only the abandoning answer tries both commands.
            if (!c.stays) break;
            EXPECT_EQ(current(), dirty);
            EXPECT_TRUE(dirty->IsDirty());
            EXPECT_EQ(dirty->name(), "LSE edited") << "untouched";
        }
        EXPECT_EQ(stored("LSE edited"), c.storedEdited);
        if (!c.stays) {
            EXPECT_NE(current(), dirty);
            EXPECT_FALSE(dirty->IsDirty());
        }
        // After answer 6 the row is really named LSE edited. The old name is put back because the
        // later cases expect no row with the edited one.
        if (c.storedEdited == 1) {
            auto back = exchanges->loadByID(ids[3]);
            back->name("LSE");
            back->ApplyEdit();
        }
        // Discards whatever is still pending, such as the edit that answer 2 left in place, so the
        // next pass starts from the stored LSE.
        form->instructions = 7;
        user().find(ids[3]);
    }
}

TEST_P(EntityControllersTest, SaveAndUndo) {
    user().save();
    user().undo();
    EXPECT_TRUE(form->log->empty()) << "nothing without a current entity";

    user().makenew();
    EXPECT_EQ(*form->log, (Log{"clearSelectionFields", "disableFind", "disableNew", "objectSelected new"}));
    current()->name("EUREX");
    form->log->clear();
    user().save();
    // An empty log has to stop the test here, since back() on an empty vector is undefined.
    ASSERT_GE(form->log->size(), 1u);
    // rfind with position 0 tests for a prefix. The identity that follows is given during the
    // save, so it is not compared.
    EXPECT_EQ(form->log->back().rfind("objectCreated ", 0), 0u);
    EXPECT_EQ(stored("EUREX"), 1);

    current()->name("EUREX2");
    form->log->clear();
    user().save();
    // The same entity saved again is reported as objectSaved, not objectCreated, because it now
    // has a row.
    EXPECT_EQ(form->log->back(), "objectSaved " + std::to_string(current()->id()));

    current()->name("EUREX3");
    form->log->clear();
    user().undo();
    EXPECT_EQ(form->log->back(), "objectChangesUndone");
    // Undo goes back to the last saved name, EUREX2, not to the name the entity was created with.
    EXPECT_EQ(current()->name(), "EUREX2");
}

TK_INSTANTIATE_DATABASE_TEST(EntityControllersTest);

} // namespace
