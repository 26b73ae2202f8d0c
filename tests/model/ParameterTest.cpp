/*
 * Tests the parameter classes: ranges and the clamped flag, the fixed increment of each kind,
 * animated writes that add or change keys on the curve from get_controller, labels, notification
 * up to the owning effect, deep clones and restore copies, the undo log, and the file parameter's
 * filters and clock. A parameter holds a static value until the animated flag is added; after that
 * it reads and writes keys on its controller. Each test builds its own objects, so tests share no
 * state.
 */
#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "model/AnimCurveC.h"
#include "demosystem/UndoLogC.h"
#include "model/ValueKeyC.h"

namespace {

// Appends one key with the same value in every channel, then sorts and prepares the curve, so keys
// may be given in any time order and the curve can be read between calls. The four-float buffer
// covers curves of up to four channels, as for colours.
void set_key(AnimCurveC* c, int32_t time, float value, uint32_t flags) {
    auto* k = new ValueKeyC(c->get_channel_count());
    float v[4] = {value, value, value, value};
    k->set_value(v);
    k->set_time(time);
    k->set_flags(flags);
    c->append_key(k);
    c->sort_keys();
    c->prepare();
}

}  // namespace

TEST(Parameter, ConstructorRangeClampsAndSetsTheFlag) {
    // Each case gives the constructed value, the range, the value expected back and whether the
    // clamped flag is set.
    struct Case {
        float value, minimum, maximum, expect;
        bool clamped;
    };
    const Case cases[] = {
        {5, 0, 1, 1, true}, {5, 0, 0, 5, false}, {-2, -1, 1, -1, true}, {0.25f, 0, 1, 0.25f, true},
    };
    // Range 0..1 turns 5 into 1, and range -1..1 turns -2 into -1; a range with equal ends, as
    // 0..0, sets no clamp, so 5 stays 5.
    for (const Case& c : cases) {
        FloatParamC p(nullptr, "f", c.value, 0, 0, true, c.minimum, c.maximum, 0.1f);
        EXPECT_EQ(p.value_at(0), c.expect);
        EXPECT_EQ((p.get_flags() & ParameterC::kClamped) != 0, c.clamped);
        // The whole flag word is compared, so besides the clamped bit the constructor must set
        // exactly these two other bits in every case.
        EXPECT_EQ(p.get_flags(), 0x80u | 0x200u | (c.clamped ? 0x400u : 0u));
    }
    // Vectors are clamped per component, and clamp when either component has a range.
    Vector2ParamC v(nullptr, "v", Vec2C{5, -5}, 0, 0, false, Vec2C{0, 0}, Vec2C{0, 1}, 0.1f);
    EXPECT_EQ(v.value_at(0), (Vec2C{0, 0}));
    EXPECT_TRUE(v.get_flags() & ParameterC::kClamped);
    // Equal ends also leave an integer unclamped, so 9 is kept although the range is 2..2.
    IntParamC i(nullptr, "i", 9, 0, 0, false, 2, 2, 1);
    EXPECT_EQ(i.value_at(0), 9);
    EXPECT_FALSE(i.get_flags() & ParameterC::kClamped);
    // A range set later with equal ends unclamps.
    FloatParamC f(nullptr, "f", 0.5f, 0, 0, false, 0, 1, 0.1f);
    // After set_range(3, 3) the flag is cleared, and 10 is stored unchanged although the old range
    // was 0..1.
    f.set_range(3, 3);
    EXPECT_FALSE(f.get_flags() & ParameterC::kClamped);
    EXPECT_EQ(f.set_value(0, 10), 0);
    EXPECT_EQ(f.value_at(0), 10.0f);
}

TEST(Parameter, KindsAnswerTheirFixedIncrementsAndRanges) {
    ColorParamC c;
    FileParamC file;
    IntParamC i(nullptr, "i", 0, 0, 0, false, -3, 7, 2);
    float lo = -1, hi = -1;
    // The colour increment stays 1/256 (0.00390625) whatever set_increment is given.
    EXPECT_EQ(c.get_type(), 5);
    EXPECT_EQ(c.value_at(0), (RgbaC{0, 0, 0, 1}));
    EXPECT_EQ(c.get_increment(), 0.00390625f);
    c.set_increment(5);
    EXPECT_EQ(c.get_increment(), 0.00390625f);
    EXPECT_TRUE(c.get_range(lo, hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    // A file parameter has increment 1 and no range, so get_range answers false.
    EXPECT_EQ(file.get_type(), 7);
    EXPECT_EQ(file.get_increment(), 1.0f);
    EXPECT_FALSE(file.get_range(lo, hi));
    EXPECT_TRUE(file.get_flags() & ParameterC::kFileParam);
    EXPECT_TRUE(i.get_range(lo, hi));
    EXPECT_EQ(lo, -3.0f);
    EXPECT_EQ(hi, 7.0f);
    // An integer increment is cut to a whole number: 2.9 gives 2.
    i.set_increment(2.9f);
    EXPECT_EQ(i.get_increment(), 2.0f);
    EXPECT_EQ(i.get_controller()->get_type(), AnimCurveC::kInt);
    EXPECT_EQ(c.get_controller()->get_channel_count(), 4);
    EXPECT_EQ(file.get_controller()->get_type(), AnimCurveC::kFile);

    FloatParamC f;
    // Step counts below 1, zero or negative, become 1.
    f.set_step_count(0);
    EXPECT_EQ(f.get_step_count(), 1);
    f.set_step_count(-7);
    EXPECT_EQ(f.get_step_count(), 1);
    f.set_step_count(12);
    EXPECT_EQ(f.get_step_count(), 12);
}

TEST(Parameter, AnimatedSetAddsOrChangesTheKeyAtThatTime) {
    FloatParamC p(nullptr, "f", 0, 0, 0, true, 0, 0, 0.1f);
    p.add_flags(ParameterC::kAnimated);
    AnimCurveC* c = p.get_controller();
    // Without keys an animated parameter answers its static value.
    p.set_value(0, 3.0f);
    EXPECT_EQ(c->key_count(), 1);
    c->remove_key(0);
    EXPECT_EQ(p.value_at(77), 3.0f);

    p.set_value(0, 1.0f);
    p.set_value(100, 5.0f);
    EXPECT_EQ(c->key_count(), 2);
    // A second write at time 100 changes the existing key rather than adding one. With keys (0, 1)
    // and (100, 7), time 50 reads (1 + 7) / 2 = 4.
    p.set_value(100, 7.0f);
    EXPECT_EQ(c->key_count(), 2);
    EXPECT_EQ(p.value_at(100), 7.0f);
    EXPECT_EQ(p.value_at(0), 1.0f);
    // Keys added by setting values are smooth; two smooth keys without tension make a
    // straight line.
    EXPECT_EQ(p.value_at(50), 4.0f);
}

TEST(Parameter, IntegersTruncateTheCurveAndStepWithHoldKeys) {
    IntParamC p(nullptr, "i", 0, 0, 0, true, 0, 0, 1);
    p.add_flags(ParameterC::kAnimated);
    // Linear keys 0 at time 0 and 10 at time 100 give 2.9 at time 29, which the integer parameter
    // truncates to 2. Before the first key the curve reads 0.
    set_key(p.get_controller(), 0, 0, AnimKeyC::kLinear);
    set_key(p.get_controller(), 100, 10, AnimKeyC::kLinear);
    EXPECT_EQ(p.value_at(50), 5);
    EXPECT_EQ(p.value_at(29), 2);   // 2.9 truncated
    EXPECT_EQ(p.value_at(-50), 0);

    IntParamC q(nullptr, "i", 0, 0, 0, true, 0, 0, 1);
    q.add_flags(ParameterC::kAnimated);
    // Keys that set_value adds to an integer curve are hold keys, so the value stays 0 up to time
    // 99 and becomes 10 at 100.
    q.set_value(0, 0);
    q.set_value(100, 10);
    EXPECT_EQ(q.get_controller()->key_at(0)->get_flags(), uint32_t(AnimKeyC::kHold));
    EXPECT_EQ(q.value_at(99), 0);
    EXPECT_EQ(q.value_at(100), 10);

    // A clamped integer reads the curve within its range.
    IntParamC r(nullptr, "i", 0, 0, 0, true, 0, 3, 1);
    r.add_flags(ParameterC::kAnimated);
    // The curve runs from -5 to 50, but the 0..3 range limits the reads at the two keys to 0 and
    // 3.
    set_key(r.get_controller(), 0, -5, AnimKeyC::kLinear);
    set_key(r.get_controller(), 10, 50, AnimKeyC::kLinear);
    EXPECT_EQ(r.value_at(0), 0);
    EXPECT_EQ(r.value_at(10), 3);
}

TEST(Parameter, ColoursAreHeldWithinZeroAndOne) {
    ColorParamC c(nullptr, "c", RgbaC{0, 0, 0, 1}, 0, 0, true);
    // Each channel is clamped into 0..1: 2 becomes 1 and -1 becomes 0.
    c.set_value(0, RgbaC{2, -1, 0.5f, 1});
    EXPECT_EQ(c.value_at(0), (RgbaC{1, 0, 0.5f, 1}));
    // An animated colour is clamped when it is read from the curve as well.
    c.add_flags(ParameterC::kAnimated);
    // set_key writes alpha too, so the curve runs from 3 to -3 in all four channels; reads clamp
    // to all ones at 0, all zeros at 10, and the linear midpoint at 5 is 0.
    set_key(c.get_controller(), 0, 3, AnimKeyC::kLinear);
    set_key(c.get_controller(), 10, -3, AnimKeyC::kLinear);
    EXPECT_EQ(c.value_at(0), (RgbaC{1, 1, 1, 1}));
    EXPECT_EQ(c.value_at(10), (RgbaC{0, 0, 0, 0}));
    EXPECT_EQ(c.value_at(5), (RgbaC{0, 0, 0, 0}));
}

TEST(Parameter, LabelsStaySortedAndReplaceByValue) {
    IntParamC p;
    // Labels stay sorted by value whatever the insertion order. Text added for an existing value
    // replaces the old text, so 5 ends with "FIVE" and the count stays 3.
    p.add_label_text(5, "five");
    p.add_label_text(-1, "minus");
    p.add_label(2, std::string("two"));
    p.add_label_text(5, "FIVE");
    ASSERT_EQ(p.label_count(), 3);
    EXPECT_EQ(p.label_value(0), -1);
    EXPECT_STREQ(p.label_text(1), "two");
    EXPECT_STREQ(p.label_text(2), "FIVE");
    // An index past either end gives nullptr.
    EXPECT_EQ(p.label_text(3), nullptr);
    EXPECT_EQ(p.label_text(-1), nullptr);
    p.remove_label(2);
    EXPECT_EQ(p.label_count(), 2);
    p.remove_all_labels();
    EXPECT_EQ(p.label_count(), 0);
}

TEST(Parameter, ChangesTravelUpToTheSceneOwner) {
    ProbeEffectC effect;
    RecorderC listener;
    effect.add_listener(&listener);
    // The recorder answers 9 to each notification and logs the effect, not the parameter, as the
    // sender.
    listener.answer = 9;
    // set_value answers what the chain answered.
    EXPECT_EQ(effect.amount_->set_value(0, 0.75f), 9);
    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(listener.received[0], &effect);
    EXPECT_EQ(effect.listener_count(), 1);
    // Once the listeners are cleared, set_value answers 0 and the recorder gets nothing new.
    effect.clear_listeners();
    EXPECT_EQ(effect.amount_->set_value(0, 0.75f), 0);
    EXPECT_EQ(listener.received.size(), 1u);
}

TEST(Parameter, CopyIsDeepAndRestoreCopiesShare) {
    FloatParamC a(nullptr, "a", 0.5f, 4, 33, true, 0, 1, 0.1f);
    a.add_flags(ParameterC::kAnimated);
    a.set_value(0, 0.0f);
    a.set_value(10, 1.0f);

    // clone copies deeply: the copy gets its own controller, owned by the copy, with both keys,
    // plus ident, style and name. A key added to the copy at time 5 leaves the original with two
    // keys.
    Owned<FloatParamC> b(static_cast<FloatParamC*>(a.clone()));
    EXPECT_NE(b->get_controller(), a.get_controller());
    EXPECT_EQ(b->get_controller()->get_owner(), b.get());
    EXPECT_EQ(b->get_controller()->key_count(), 2);
    EXPECT_EQ(b->get_ident(), 4);
    EXPECT_EQ(b->get_style(), 33u);
    EXPECT_STREQ(b->get_name(), "a");
    EXPECT_EQ(b->value_at(5), a.value_at(5));
    b->set_value(5, 0.9f);
    EXPECT_EQ(a.get_controller()->key_count(), 2);

    // A restore copy shares the controller; releasing it leaves the original whole.
    auto* snapshot = static_cast<FloatParamC*>(a.duplicate());
    EXPECT_EQ(snapshot->get_controller(), a.get_controller());
    EXPECT_EQ(snapshot->get_master(), &a);
    snapshot->release();
    EXPECT_EQ(a.get_controller()->key_count(), 2);
    EXPECT_EQ(a.value_at(10), 1.0f);
}

TEST(Parameter, RestoreNotifiesOnceAndOnlyOrdinaryObjects) {
    ProbeEffectC effect;
    RecorderC listener;
    effect.add_listener(&listener);
    // The snapshot holds 0.5 from before the change to 0.1; restore puts 0.5 back and notifies the
    // listener exactly once.
    Owned<EditableObjC> snapshot(effect.amount_->duplicate());
    EXPECT_TRUE(listener.received.empty());  // making the snapshot notifies nobody
    effect.amount_->set_value(0, 0.1f);
    listener.received.clear();
    effect.amount_->restore(snapshot.get());
    EXPECT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(effect.amount_->value_at(0), 0.5f);
    // A restore copy restored from another notifies nobody.
    Owned<EditableObjC> other(effect.amount_->duplicate());
    listener.received.clear();
    other->restore(snapshot.get());
    EXPECT_TRUE(listener.received.empty());
}

TEST(Parameter, UndoLogRecordsControllerAndKeyBeforeAChange) {
    FloatParamC p(nullptr, "f", 0, 0, 0, true, 0, 0, 0.1f);
    p.add_flags(ParameterC::kAnimated);
    p.set_value(0, 1.0f);
    UndoLogC log;
    // With a log attached, the change at time 0 first logs a snapshot of the controller, whose
    // master is the live curve, then one of the key that still holds the old value 1.
    p.set_undo_log(&log);
    p.set_value(0, 2.0f);
    // The controller's snapshot, then the key's, both taken before the change.
    ASSERT_GE(log.count(), 2);
    auto* curve_snapshot = static_cast<AnimCurveC*>(log.object_at(0));
    EXPECT_EQ(curve_snapshot->get_master(), p.get_controller());
    auto* key_snapshot = static_cast<ValueKeyC*>(log.object_at(1));
    float v = 0;
    key_snapshot->get_value(&v);
    EXPECT_EQ(v, 1.0f);
    // The log is declared after the parameter and is destroyed before it, so the parameter is left
    // holding no pointer to it.
    p.set_undo_log(nullptr);
}

TEST(Parameter, FileParameterFiltersClocksAndUsers) {
    FileRefListC files;
    // The three items differ from one another only in class or family; the 1000 given to the
    // wanted item comes back below as its duration.
    FileRefC* wanted = files.add_file(new ProbeItemC(ClassIdentC(0x1D, 1), family::kImageImportable, 1000), 0);
    FileRefC* other_class = files.add_file(new ProbeItemC(ClassIdentC(0x1D, 2), family::kImageImportable), 0);
    FileRefC* other_family = files.add_file(new ProbeItemC(ClassIdentC(0x1D, 1), family::kImportable), 0);
    FileRefC* folder = files.add_folder("pictures", 0);

    ProbeEffectC effect;
    FileParamC* p = effect.file_;
    p->set_class_filter(ClassIdentC(0x1D, 1));
    struct Case {
        FileRefC* given;
        FileRefC* stored;
    };
    // Only a handle that passes both the class filter and the parameter's family filter is stored.
    // A mismatch, a folder or null clears the stored handle to nullptr.
    for (const Case& c : {Case{wanted, wanted}, Case{other_class, nullptr}, Case{other_family, nullptr},
                          Case{folder, nullptr}, Case{nullptr, nullptr}}) {
        p->set_file(0, c.given);
        EXPECT_EQ(p->get_file(0), c.stored);
    }
    // Null filters accept any handle.
    FileParamC open;
    // With no filters any handle is taken; a static handle reads the same at any time, here 5.
    open.set_file(0, other_family);
    EXPECT_EQ(open.get_file(5), other_family);

    // The static clock: (t + offset) x scale, truncated; duration in the scaled clock.
    p->set_file(0, wanted);
    // Local time is (t + offset) × scale, truncated: (5 + 10) × 0.5 = 7.5 gives 7. The duration
    // 1000 divided by the scale 0.5 gives 2000.
    p->set_time_offset(0, 10);
    p->set_time_scale(0, 0.5f);
    FileRefC* h = nullptr;
    int32_t local = 0;
    p->get_file_and_time(5, h, local);
    EXPECT_EQ(h, wanted);
    EXPECT_EQ(local, 7);
    EXPECT_EQ(p->get_duration(0), 2000);
    EXPECT_EQ(p->item_range_start(0), 2.0f);
    EXPECT_EQ(p->item_range_end(0), 40.0f);
    // Without a handle the duration is -1 and the range end 0.
    p->set_file(0, nullptr);
    EXPECT_EQ(p->get_duration(0), -1);
    EXPECT_EQ(p->item_range_end(0), 0.0f);

    // Animated: the keys carry handle and clock; offset and scale come from the key at
    // or before the time, the static ones before the first key.
    p->add_flags(ParameterC::kAnimated);
    // Once animated, set_file adds a key at time 100, and the scale and offset calls change that
    // same key, so one key results. Time 99, before it, still reads the static scale 0.5.
    p->set_file(100, wanted);
    p->set_time_scale(100, 2.0f);
    p->set_time_offset(100, 4);
    EXPECT_EQ(p->get_controller()->key_count(), 1);
    EXPECT_EQ(p->get_time_scale(99), 0.5f);
    EXPECT_EQ(p->get_time_scale(100), 2.0f);
    EXPECT_EQ(p->get_time_offset(150), 4);
    p->get_file_and_time(150, h, local);
    EXPECT_EQ(local, 108);  // (150 + 4 - 100) x 2

    // The parameter registers with the handles its keys use, and a change of such a
    // handle reaches the effect's listeners; other handles do not.
    p->register_references();
    EXPECT_EQ(wanted->get_user_count(), 1);
    EXPECT_EQ(other_class->get_user_count(), 0);
    RecorderC listener;
    effect.add_listener(&listener);
    // handle_changed returns 0 and notifies nobody for a handle the parameter does not use. For a
    // used handle it notifies the effect's listeners, and so does the handle's own notify_changed.
    EXPECT_EQ(p->handle_changed(other_class), 0);
    EXPECT_TRUE(listener.received.empty());
    p->handle_changed(wanted);
    EXPECT_EQ(listener.received.size(), 1u);
    wanted->notify_changed(wanted);
    EXPECT_EQ(listener.received.size(), 2u);
}
