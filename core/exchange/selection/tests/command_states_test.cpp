// Command states: the rule table over the shapes of a selection, the
// target layer of MoveToLayer and the ids without a rule.
#include "testbed.h"

namespace seltest {
namespace {

// The ids the command bar asks for, in its order, with their parameters.
const int kBarIds[] = {2,  3,  6,  12, 17, 18, 19, 20, 21, 22, 23, 24, 36, 37,
                       33, 35, 25, 26, 30, 32, 32, 32, 14, 27, 28, 38, 29};
// Runs parallel to kBarIds, so both arrays must change together. Position 18 holds 54 for id 30,
// and positions 19 to 21 hold 0, 1 and 2, which tell the three entries of id 32 apart.
const LONG_PTR kBarParameters[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 1, 2, 0, 0, 0, 0, 0};
constexpr int kBarCount = static_cast<int>(std::size(kBarIds));
static_assert(std::size(kBarParameters) == std::size(kBarIds));

class CommandStates : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // scene would be built on a half-made document.
        if (HasFatalFailure()) return;
        c1 = Curve({Box(0, 0, 100, 100)});
        c2 = Curve({Box(50, 50, 150, 150)});
        group = Bracket(OBJREC_GROUP, [&] {
            Rect(300, 0, 400, 100);
            Rect(500, 0, 600, 100);
        });
        // The line record runs between the centres of the two curves, so the bracket holds three
        // members: curve, path, curve.
        blend = Bracket(OBJREC_BLEND, [&] {
            Curve({Box(0, 300, 100, 400)});
            Add(LineRecord({50, 350}, {550, 350}));
            Curve({Box(500, 300, 600, 400)});
        });
        second = AddLayer("second");
        hidden = AddLayer("hidden", false);
        other = Rect(0, 600, 100, 700, 1, second);
    }
    std::string States(int layer = -1)
    {
        // Starts at 0, so an entry the call left unwritten would show as '0', a digit that no
        // expected string contains.
        int states[kBarCount] = {};
        EXPECT_EQ(sel->GetCommandStates(kBarIds, kBarParameters, kBarCount, 1, layer, states), S_OK);
        std::string out;
        for (int s : states) out += static_cast<char>('0' + s);
        return out;
    }
    tagOBJECTDATA c1, c2, group, blend, other;
    int second = -1, hidden = -1;
};

// The objects are pointers to members because the table is built before any fixture exists; the
// test resolves them against its own instance with this->*.
struct StateCase {
    const char* name;
    std::vector<tagOBJECTDATA CommandStates::*> objects;
    // One digit per command-bar id: 1 can run, 2 greyed.
    const char* states;
};

// ids:          2 3 6 12 17 18 19 20 21 22 23 24 36 37 33 35 25 26 30 32 32 32 14 27 28 38 29
const StateCase kStates[] = {
    {"empty", {}, "121222222222222122222222222"},
    {"one group", {&CommandStates::group}, "111122111121211122222212212"},
    {"two curves", {&CommandStates::c1, &CommandStates::c2}, "111121111112111111111111212"},
    {"one curve", {&CommandStates::c1}, "111121111122111121121212212"},
    {"several layers", {&CommandStates::c1, &CommandStates::other}, "111111111112111111111111212"},
    {"one blend", {&CommandStates::blend}, "111121111121211122222212111"},
};

class StateTable : public CommandStates, public ::testing::WithParamInterface<int> {};

TEST_P(StateTable, FollowsTheRules)
{
    const StateCase& c = kStates[GetParam()];
    SCOPED_TRACE(c.name);
    for (auto member : c.objects) ASSERT_EQ(sel->AddObject(&(this->*member)), S_OK);
    // Comparing the whole string shows a wrong state by its position. For the empty selection the
    // digit 1 stands at positions 0, 2 and 15, which are ids 2, 6 and 35, the three bar ids
    // missing from the ruled list of the next test.
    EXPECT_EQ(States(), c.states);
}

INSTANTIATE_TEST_SUITE_P(Shapes, StateTable, ::testing::Range(0, static_cast<int>(std::size(kStates))));

// Asks for ids -2 to 51, so ids below zero and gaps between the ruled ones are covered too. An id
// without a rule comes back enabled, even a negative one; a new rule in that range must therefore
// be added to the list here. The parameter array may be null.
TEST_F(CommandStates, EveryRuleGreysAnEmptySelectionAndTheOthersNever)
{
    std::vector<int> ids;
    for (int i = -2; i < 52; ++i) ids.push_back(i);
    std::vector<int> states(ids.size());
    ASSERT_EQ(sel->GetCommandStates(ids.data(), nullptr, static_cast<int>(ids.size()), 1, -1, states.data()), S_OK);
    const std::vector<int> ruled = {3,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                    25, 26, 27, 28, 29, 30, 32, 33, 36, 37, 38, 39, 42};
    for (size_t i = 0; i < ids.size(); ++i) {
        const bool hasRule = std::find(ruled.begin(), ruled.end(), ids[i]) != ruled.end();
        EXPECT_EQ(states[i], hasRule ? SELSTATE_GREYED : SELSTATE_ENABLED) << ids[i];
    }
    // A null id or state array is refused as soon as the count is above zero. With a count of 0
    // both may be null and the call succeeds.
    EXPECT_EQ(sel->GetCommandStates(nullptr, nullptr, 1, 1, -1, states.data()), E_INVALIDARG);
    EXPECT_EQ(sel->GetCommandStates(ids.data(), nullptr, 1, 1, -1, nullptr), E_INVALIDARG);
    EXPECT_EQ(sel->GetCommandStates(nullptr, nullptr, 0, 1, -1, nullptr), S_OK);
}

// The selection stays the same single curve on layer 0 while the target changes, so a different
// answer can come only from the target layer or from the bypass.
TEST_F(CommandStates, MoveToLayerNeedsAnotherVisibleUnlockedLayer)
{
    ASSERT_EQ(sel->AddObject(&c1), S_OK);
    const int id = SELCMD_MOVE_TO_LAYER;
    int state = 0;
    // Asks afresh on each use, so that a layer locked or a bypass entered between two questions
    // shows in the next answer.
    auto ask = [&](int layer) {
        EXPECT_EQ(sel->GetCommandStates(&id, nullptr, 1, 1, layer, &state), S_OK);
        return state;
    };
    EXPECT_EQ(ask(0), SELSTATE_GREYED); // already there
    EXPECT_EQ(ask(second), SELSTATE_ENABLED);
    EXPECT_EQ(ask(hidden), SELSTATE_GREYED);
    static const int lockCode[1] = {LAYERPARAM_LOCKED};
    LONG_PTR lockValue[1] = {1};
    ASSERT_EQ(layers->LayerParams(TRUE, second, lockCode, lockValue, 1), S_OK);
    EXPECT_EQ(ask(second), SELSTATE_GREYED);
    // While the filter is bypassed every other layer will do.
    ASSERT_EQ(sel->Control(SELCTRL_ENTER_REBUILD), S_OK);
    EXPECT_EQ(ask(hidden), SELSTATE_ENABLED);
    ASSERT_EQ(sel->Control(SELCTRL_LEAVE_REBUILD), S_OK);
}

// Two curves are selected, so the greying comes from the parameters: 3 lies just above the
// accepted 0 to 2 and -1 just below.
TEST_F(CommandStates, ShapeOperationsOutsideTheThreeAreGreyed)
{
    ASSERT_EQ(sel->AddObject(&c1), S_OK);
    ASSERT_EQ(sel->AddObject(&c2), S_OK);
    const int ids[3] = {SELCMD_SHAPE_OPERATION, SELCMD_SHAPE_OPERATION, SELCMD_GET_DATA_PACKS};
    const LONG_PTR parameters[3] = {3, -1, OBJREC_RECTANGLE};
    int states[3] = {};
    ASSERT_EQ(sel->GetCommandStates(ids, parameters, 3, 1, -1, states), S_OK);
    EXPECT_EQ(states[0], SELSTATE_GREYED);
    EXPECT_EQ(states[1], SELSTATE_GREYED);
    EXPECT_EQ(states[2], SELSTATE_GREYED); // curves give no rectangle records
}

} // namespace
} // namespace seltest
