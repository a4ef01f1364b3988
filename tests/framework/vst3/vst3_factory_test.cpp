/*
 * Checks the plug-in factory without the instance fixture, and then the text conversion that fills
 * its fields. The factory tests call make_factory<FakePlugin>() themselves and compare every
 * description with FakePlugin::info(). They hold their references by hand, so the values returned
 * by release() serve as the check on ownership. The text test needs no plug-in and works on small
 * buffers, where truncation and malformed input show up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/vst3/vst3_fixture.h"
#include "vst3/utf16.h"

namespace vst3_fake {
namespace {

// Takes the size from the caller because the buffers here differ in length: 64 units in the class
// info, four to six in the text test.
std::string utf8(const sb::char16* text, std::size_t max) {
    return framework::vst3::to_utf8(text, max);
}

TEST(Vst3Factory, DescribesVendorAndTheOneClassThroughAllThreeInterfaces) {
    sb::IPluginFactory* factory = framework::vst3::make_factory<FakePlugin>();
    ASSERT_NE(factory, nullptr);
    const auto& cid = FakePlugin::info().vst3_class_id;

    sb::PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), sb::kResultOk);
    EXPECT_STREQ(info.vendor, "Tests");
    EXPECT_STREQ(info.url, "https://example.org/fake");
    EXPECT_STREQ(info.email, "fake@example.org");
    EXPECT_EQ(info.flags, sb::PFactoryInfo::kUnicode);
    EXPECT_EQ(factory->countClasses(), 1);

    sb::PClassInfo basic{};
    ASSERT_EQ(factory->getClassInfo(0, &basic), sb::kResultOk);
    // The class id is 16 raw bytes with no terminator, so it is compared as memory and not as a
    // string.
    EXPECT_EQ(std::memcmp(basic.cid, cid.data(), 16), 0);
    EXPECT_EQ(basic.cardinality, sb::PClassInfo::kManyInstances);
    EXPECT_STREQ(basic.category, "Audio Module Class");
    EXPECT_STREQ(basic.name, "Fake");

    // This query and the one for IPluginFactory3 each add a reference to the same factory. With
    // the one from make_factory that makes three, which is why the releases at the end return 2, 1
    // and 0.
    auto* factory2 = query<sb::IPluginFactory2>(factory, sb::IPluginFactory2_iid);
    ASSERT_NE(factory2, nullptr);
    sb::PClassInfo2 second{};
    ASSERT_EQ(factory2->getClassInfo2(0, &second), sb::kResultOk);
    EXPECT_EQ(std::memcmp(second.cid, cid.data(), 16), 0);
    EXPECT_STREQ(second.category, "Audio Module Class");
    EXPECT_STREQ(second.subCategories, "Instrument|Synth");
    EXPECT_STREQ(second.vendor, "Tests");
    EXPECT_STREQ(second.version, "1.2.3");
    EXPECT_STREQ(second.sdkVersion, "VST 3.6.14");

    auto* factory3 = query<sb::IPluginFactory3>(factory, sb::IPluginFactory3_iid);
    ASSERT_NE(factory3, nullptr);
    sb::PClassInfoW wide{};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), sb::kResultOk);
    EXPECT_EQ(std::memcmp(wide.cid, cid.data(), 16), 0);
    EXPECT_EQ(utf8(wide.name, 64), "Fake");
    EXPECT_EQ(utf8(wide.vendor, 64), "Tests");
    EXPECT_EQ(utf8(wide.version, 64), "1.2.3");
    EXPECT_EQ(utf8(wide.sdkVersion, 64), "VST 3.6.14");
    EXPECT_STREQ(wide.subCategories, "Instrument|Synth");
    EXPECT_EQ(factory3->setHostContext(nullptr), sb::kResultOk);

    // There is one class only, and bad pointers are refused rather than written through.
    EXPECT_NE(factory->getClassInfo(1, &basic), sb::kResultOk);
    EXPECT_NE(factory2->getClassInfo2(-1, &second), sb::kResultOk);
    EXPECT_NE(factory3->getClassInfoUnicode(1, &wide), sb::kResultOk);
    EXPECT_NE(factory->getClassInfo(0, nullptr), sb::kResultOk);
    EXPECT_NE(factory->getFactoryInfo(nullptr), sb::kResultOk);

    // Each reference taken is one to drop; the last drop frees the factory (the sanitizer
    // build catches a leak or a double free).
    EXPECT_EQ(factory3->release(), 2u);
    EXPECT_EQ(factory2->release(), 1u);
    EXPECT_EQ(factory->release(), 0u);
}

TEST(Vst3Factory, EveryCallMakesANewFactoryAndCreationChecksClassAndInterface) {
    sb::IPluginFactory* first = framework::vst3::make_factory<FakePlugin>();
    sb::IPluginFactory* second = framework::vst3::make_factory<FakePlugin>();
    EXPECT_NE(first, second);
    // Dropped while the first factory is still in use, so the rest of the test also shows that the
    // two share no lifetime.
    second->release();

    const char* cid = reinterpret_cast<const char*>(FakePlugin::info().vst3_class_id.data());
    char other_cid[16];
    std::memcpy(other_cid, cid, 16);
    // Flips one bit of the last byte, turning 's' into 'r', so an id comparison that stops early
    // would wrongly accept it.
    other_cid[15] ^= 1;
    // A non-null start value shows that a refused creation clears the pointer; it is set again
    // before the second attempt for the same reason.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(first->createInstance(other_cid, sv::IComponent_iid, &object), sb::kNoInterface);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    // Here the class is right but the interface belongs to factories, so an instance cannot
    // provide it.
    EXPECT_EQ(first->createInstance(cid, sb::IPluginFactory_iid, &object), sb::kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(first->createInstance(nullptr, sv::IComponent_iid, &object), sb::kResultOk);
    EXPECT_NE(first->createInstance(cid, sv::IComponent_iid, nullptr), sb::kResultOk);

    // The instance answers as controller as well; one reference per query, freed at zero.
    ASSERT_EQ(first->createInstance(cid, sv::IEditController_iid, &object), sb::kResultOk);
    auto* controller = static_cast<sv::IEditController*>(object);
    // Creation gave one reference and this query adds a second to the same object, so the releases
    // below must return 1 and then 0.
    auto* component = query<sv::IComponent>(controller, sv::IComponent_iid);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->release(), 1u);
    EXPECT_EQ(controller->release(), 0u);
    first->release();
}

TEST(Vst3Text, Utf16CopiesCutWholeCharactersAndReadBack) {
    sb::char16 field[6];
    framework::vst3::copy_utf16(field, 6, "abc");
    EXPECT_EQ(utf8(field, 6), "abc");
    // "—" is one unit, "𝄞" two; a cut never leaves half a surrogate pair behind.
    framework::vst3::copy_utf16(field, 6, "a—b𝄞c");
    // The size counts the terminator. 1 + 1 + 1 + 2 units plus the terminator fill all six, so
    // only "c" is dropped.
    EXPECT_EQ(utf8(field, 6), "a—b𝄞");
    framework::vst3::copy_utf16(field, 5, "a—b𝄞c");
    // With five units, one is left after "a—b" and the terminator. The clef needs two, so it is
    // dropped whole and that unit stays unused.
    EXPECT_EQ(utf8(field, 5), "a—b");
    // Malformed UTF-8 becomes U+FFFD instead of garbage units.
    framework::vst3::copy_utf16(field, 6, "\xC3x\xFF");
    // 0xC3 announces a two-byte character but "x" cannot continue it, so only the bad byte is
    // replaced and "x" survives. 0xFF is never valid in UTF-8.
    EXPECT_EQ(utf8(field, 6), "\xEF\xBF\xBDx\xEF\xBF\xBD");
    // A lone surrogate from the host reads as U+FFFD.
    const sb::char16 lone[] = {u'a', 0xD800, u'b', 0};
    // The literal is split because a hex escape takes every hex digit that follows, so "\xBD"
    // directly before "b" would be read as one longer escape.
    EXPECT_EQ(utf8(lone, 4),
              "a\xEF\xBF\xBD"
              "b");

    // Four bytes remain beside the terminator. "ab" takes two and the dash needs three in UTF-8,
    // so the dash is left out whole.
    char narrow[5];
    framework::vst3::copy_utf8(narrow, "ab—");
    EXPECT_STREQ(narrow, "ab");
}

}  // namespace
}  // namespace vst3_fake
