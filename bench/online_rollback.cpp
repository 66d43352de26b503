// Online play over the networks players have: two minutes of a scripted duel, each side's real
// session in turn against a room and the other side on virtual wires (tests/net/virtual_wires.h)
// that add the latency and jitter of each condition to that side's link. For each side it
// prints how late its own turns landed against one keyboard, how long a key took to show on its
// own screen and on the other's, how often the other snake was shown where it was not, the step
// period (mean, sd, longest gap, from the shown frames), whether the screens ever differed from
// the one-keyboard game's, and the processor time the side took. Key times are medians. Time on the
// wires is virtual, so the figures are the design's, free of the machine's noise; the processor
// time is real.
#include "net/virtual_wires.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

namespace
{

using namespace virtual_wires;

constexpr int DUEL_TICKS = 2400; // two minutes
constexpr std::uint32_t SCRIPT_SEED = 7;
constexpr int TURN_EVERY_MIN = 7; // ticks between one player's turns
constexpr int TURN_EVERY_SPAN = 7;
constexpr int RESTART_EVERY = 200;   // a key that starts the next game after a death
constexpr int QUIET_END_TICKS = 100; // nobody types before the guest leaves
constexpr std::int64_t STEP_MS = TICKS_PER_STEP * TICK_MS;
constexpr std::int64_t STEP_WITHIN_MS = STEP_MS + TICK_MS;
// A shown frame counts for a step from this long before one keyboard takes it.
constexpr std::int64_t SEARCH_BACK_MS = 2 * TICK_MS;
constexpr int FIRST_STEPS_SKIPPED = 2;
constexpr double SD_BUDGET_MS = 20.0;
constexpr double LATE_BUDGET = 0.05;
constexpr double CPU_BUDGET = 0.05;

const Network CONDITIONS[] = {
    {"direct", 0, 0},
    {"30 ms", 30, 0},
    {"100 ms", 100, 0},
    {"100 +- 50 ms", 100, 50},
    {"200 +- 100 ms", 200, 100},
};
constexpr int BUDGET_CONDITION = 3;

// Both players turn every second or so in random directions; deaths are answered and a new game
// started by the keys that answer prompts; the guest leaves at the end.
std::vector<Typed> duel()
{
    std::vector<Typed> keys = {{10, PLAYER_GUEST, {false, '1'}}, {40, PLAYER_HOST, {false, ' '}}};
    unsigned state = SCRIPT_SEED;
    auto next = [&state](unsigned span) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % span);
    };
    const PcKey hostTurns[] = {{true, 72}, {true, 75}, {true, 77}, {true, 80}};
    const PcKey guestTurns[] = {{false, 'w'}, {false, 'a'}, {false, 's'}, {false, 'd'}};
    int turn[ROOM_SIDES] = {60, 63};
    for (int tick = 41; tick < DUEL_TICKS - QUIET_END_TICKS; ++tick) {
        for (int side = 0; side < ROOM_SIDES; ++side) {
            if (tick == turn[side]) {
                const PcKey key = (side == 0 ? hostTurns : guestTurns)[next(4)];
                keys.push_back(Typed{tick, side, key});
                turn[side] += TURN_EVERY_MIN + next(TURN_EVERY_SPAN);
            }
        }
        if (tick % RESTART_EVERY == 0) {
            keys.push_back(Typed{tick, PLAYER_GUEST, {false, '1'}});
        } else if (tick % RESTART_EVERY == RESTART_EVERY / 2) {
            keys.push_back(Typed{tick, PLAYER_HOST, {false, ' '}});
        }
    }
    keys.push_back(Typed{DUEL_TICKS, PLAYER_GUEST, {false, 'x'}});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Typed& a, const Typed& b) { return a.tick < b.tick; });
    return keys;
}

struct Stats {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    double mean() const
    {
        double sum = 0;
        for (double value : values) {
            sum += value;
        }
        return values.empty() ? 0 : sum / static_cast<double>(values.size());
    }
    double sd() const
    {
        const double average = mean();
        double sum = 0;
        for (double value : values) {
            sum += (value - average) * (value - average);
        }
        return values.empty() ? 0 : std::sqrt(sum / static_cast<double>(values.size()));
    }
    double median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double max() const
    {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
};

bool steering(const Typed& key)
{
    int player = 0;
    char direction = 0;
    return keySteers(key.key, &player, &direction);
}

// The ticks the stream made each steering key of `side` final at, in order.
std::vector<std::int64_t> finalSteeringTicks(int side)
{
    std::vector<std::int64_t> ticks;
    std::int64_t tick = 0;
    for (const Record& record : messageRecords(world.room.history)) {
        if (record.type == RECORD_ADVANCE) {
            tick += record.ticks;
        }
        int player = 0;
        char direction = 0;
        if (record.type == RECORD_KEY && keySteers(record.key, &player, &direction) &&
            player == side) {
            ticks.push_back(tick);
        }
    }
    return ticks;
}

// The frame of the step that follows a key typed in play, on one keyboard: its time and where
// the head went; nothing for a key typed at a screen or one that no step followed.
std::optional<TimedScreen> stepAfter(int player, std::int64_t keyMs)
{
    HeadAt before{-1, -1};
    for (const TimedScreen& frame : oneKeyboardFrames) {
        if (frame.atMs < keyMs) {
            before = frame.heads[player];
        } else if (before.column < 0 || frame.heads[player].column < 0 ||
                   frame.atMs > keyMs + STEP_WITHIN_MS) {
            return std::nullopt;
        } else if (!(frame.heads[player] == before)) {
            return frame;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> shownAt(int player, HeadAt head, std::int64_t fromMs)
{
    for (const TimedScreen& frame : world.shown) {
        if (frame.atMs >= fromMs && frame.heads[player] == head) {
            return frame.atMs;
        }
    }
    return std::nullopt;
}

// Where one keyboard has the player's head at that time.
HeadAt frameAtHeads(std::int64_t atMs, int player)
{
    HeadAt head{-1, -1};
    for (const TimedScreen& frame : oneKeyboardFrames) {
        if (frame.atMs > atMs) {
            break;
        }
        head = frame.heads[player];
    }
    return head;
}

struct SideFigures {
    double lateShare;
    Stats ownKeyMs;
    Stats otherKeyMs;
    Stats oneKeyboardKeyMs;
    int misplaced; // frames showing the other head where one keyboard does not have it
    Stats stepMs;
    bool screensDiffer;
    double cpuShare;
};

SideFigures measureSide(int side, const std::vector<Typed>& script,
                        const std::vector<std::string>& expected, const Network& network)
{
    SideFigures figures{};
    const std::clock_t started = std::clock();
    playAs(side, script, network);
    const double cpuSeconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    figures.cpuShare = cpuSeconds / (static_cast<double>(world.nowMs) / 1000.0);
    figures.screensDiffer = world.screens != expected;

    const std::vector<std::int64_t> stamps = finalSteeringTicks(side);
    int own = 0;
    int late = 0;
    const std::int64_t otherOffsetMs = world.otherStartedAtMs - world.startedAtMs;
    for (const Typed& key : script) {
        if (!steering(key)) {
            continue;
        }
        const bool mine = key.side == side;
        if (mine && own < static_cast<int>(stamps.size())) {
            late += stamps[static_cast<std::size_t>(own)] > key.tick ? 1 : 0;
        }
        own += mine ? 1 : 0;
        const std::int64_t typedMs = key.tick * TICK_MS - TICK_MS / 2 + (mine ? 0 : otherOffsetMs);
        const std::optional<TimedScreen> step = stepAfter(key.side, key.tick * TICK_MS);
        if (!step) {
            continue;
        }
        const std::optional<std::int64_t> shown = shownAt(key.side, step->heads[key.side], typedMs);
        if (shown) {
            (mine ? figures.ownKeyMs : figures.otherKeyMs)
                .add(static_cast<double>(*shown - typedMs));
        }
        if (mine) {
            figures.oneKeyboardKeyMs.add(static_cast<double>(step->atMs - typedMs));
        }
    }
    figures.lateShare = own == 0 ? 0 : static_cast<double>(late) / own;

    // The pace: each pair of one-keyboard steps a step apart, as this side showed them.
    HeadAt before{-1, -1};
    std::int64_t lastShownMs = -1; // -1: the step before was not shown, or none was taken
    std::int64_t lastStepMs = -1;
    int stepsInGame = 0; // a game's first steps may match frames of the screen before it
    for (const TimedScreen& frame : oneKeyboardFrames) {
        const HeadAt head = frame.heads[side];
        const int moved = std::abs(head.column - before.column) + std::abs(head.row - before.row);
        const bool inPlay = before.column >= 0 && head.column >= 0;
        before = head;
        if (!inPlay || moved != 1) {
            lastShownMs = inPlay && moved == 0 ? lastShownMs : -1; // a frame without a step
            stepsInGame = inPlay && moved == 0 ? stepsInGame : 0;
            continue;
        }
        const std::int64_t shownMs = shownAt(side, head, frame.atMs - SEARCH_BACK_MS).value_or(-1);
        if (shownMs >= 0 && lastShownMs >= 0 && frame.atMs - lastStepMs == STEP_MS &&
            ++stepsInGame > FIRST_STEPS_SKIPPED) {
            figures.stepMs.add(static_cast<double>(shownMs - lastShownMs));
        }
        lastShownMs = shownMs;
        lastStepMs = frame.atMs;
    }
    for (const TimedScreen& frame : world.shown) {
        const HeadAt truth = frameAtHeads(frame.atMs, 1 - side);
        figures.misplaced += frame.heads[1 - side].column >= 0 && truth.column >= 0 &&
                                     !(frame.heads[1 - side] == truth)
                                 ? 1
                                 : 0;
    }
    return figures;
}

} // namespace

int main()
{
    const std::vector<Typed> script = duel();
    const std::vector<std::string> expected = playOneKeyboard(script);
    bool withinBudgets = true;
    std::printf("Two minutes of a duel, each side's link as given (the other side's direct).\n");
    std::printf("%-14s %-6s %6s %9s %9s %9s %8s %22s %7s %6s\n", "network", "side", "late",
                "own key", "1 kbd", "other key", "misplaced", "step mean/sd/max ms", "differ",
                "cpu");
    for (std::size_t at = 0; at < std::size(CONDITIONS); ++at) {
        for (int side : {PLAYER_HOST, PLAYER_GUEST}) {
            const SideFigures figures = measureSide(side, script, expected, CONDITIONS[at]);
            std::printf(
                "%-14s %-6s %5.1f%% %7.0fms %7.0fms %7.0fms %9d %8.0f/%5.1f/%5.0f %7s %5.2f%%\n",
                CONDITIONS[at].name, side == PLAYER_HOST ? "host" : "guest",
                100 * figures.lateShare, figures.ownKeyMs.median(),
                figures.oneKeyboardKeyMs.median(), figures.otherKeyMs.median(), figures.misplaced,
                figures.stepMs.mean(), figures.stepMs.sd(), figures.stepMs.max(),
                figures.screensDiffer ? "yes" : "no", 100 * figures.cpuShare);
            if (static_cast<int>(at) == BUDGET_CONDITION) {
                withinBudgets = withinBudgets && figures.lateShare <= LATE_BUDGET &&
                                figures.stepMs.sd() <= SD_BUDGET_MS && !figures.screensDiffer &&
                                figures.cpuShare < CPU_BUDGET;
            }
        }
    }
    std::printf("Budgets at %s: own turns late <= %.0f%%, step sd <= %.0f ms, screens never "
                "differ, under %.0f%% of a core: %s\n",
                CONDITIONS[BUDGET_CONDITION].name, 100 * LATE_BUDGET, SD_BUDGET_MS,
                100 * CPU_BUDGET, withinBudgets ? "met" : "MISSED");
    return withinBudgets ? 0 : 1;
}
