/*
 * Pins the wire format byte by byte in both directions, with no connection involved: what the
 * writers produce is compared with bytes spelled out through the Bytes builder, and such bytes are
 * fed to the parsers. Header tests come first, then the writer, the reader and the exceptions.
 * Fixed offsets and lengths are asserted, so a change to the format has to be made in the expected
 * bytes too. The refusal tests matter as much as the round trips: lengths and counts come from the
 * other end and must be checked before they are used.
 */
#include "comm/Wire.h"

#include <gtest/gtest.h>

#include "tests/model/DateTimeTestZone.h"
#include "tests/model/StreamFixture.h"

using namespace wire;

namespace {

// Returns the header alone. The total is merely the number written into the length field, so it
// need not match the size of the vector. The buffer gets its full size first because
// WriteRequestHeader is handed a bare pointer.
ByteVector Header(int32_t total, const Command& command, const std::string& clientID)
{
    ByteVector out(kRequestHeaderSize);
    WriteRequestHeader(out.data(), total, command, clientID);
    return out;
}

TEST(WireRequestHeader, CountersRequestHeaderByteForByte)
{
    // The fields add up to 4 + 4 + 16 + 4 + 3 * 4 = 40 bytes: the identifier starts at offset 8
    // and the tag at 24, the offsets the next two tests slice at.
    const ByteVector expected = Bytes()
                                    .I32(2)
                                    .I32(48)
                                    .Fixed("0A1B2C3D4E5F", 16)
                                    .Raw("dteg")
                                    .I32(5)
                                    .I32(5)
                                    .I32(1);
    EXPECT_EQ(Header(48, kChangeCounters, "0A1B2C3D4E5F"), expected);
}

TEST(WireRequestHeader, ClientIdentifierIsPaddedOrCutToSixteenBytes)
{
    const ByteVector twelve = Header(40, kHeartbeat, "0123456789AB");
    // Twelve characters from offset 8 end at 20, so bytes 20 to 23 are the padding.
    EXPECT_EQ(ByteVector(twelve.begin() + 20, twelve.begin() + 24), ByteVector(4, 0));

    const ByteVector twenty = Header(40, kHeartbeat, "0123456789ABCDEFGHIJ");
    EXPECT_EQ(std::string(twenty.begin() + 8, twenty.begin() + 24), "0123456789ABCDEF");
    // The tag follows at once: no terminator when all sixteen are used.
    EXPECT_EQ(std::string(twenty.begin() + 24, twenty.begin() + 28), "tbth");
}

TEST(WireRequestHeader, TagsTravelWithTheirLettersReversed)
{
    for (const auto& [command, text] : std::vector<std::pair<Command, std::string>>{
             {kHello, "dteg"}, {kFindEvents, "EdnF"}, {kHeartbeat, "tbth"}, {kQueryName, "MNsi"}}) {
        const ByteVector header = Header(40, command, "");
        EXPECT_EQ(std::string(header.begin() + 24, header.begin() + 28), text);
    }
}

TEST(WireReplyHeader, ParsesTheFiveFields)
{
    const ByteVector bytes = Bytes().I32(10).I32(28).Raw("ylpr").I32(7).I32(-1);
    const ReplyHeader header = ParseReplyHeader(bytes.data());
    EXPECT_EQ(header.mark, 10);
    EXPECT_EQ(header.totalLength, 28);
    EXPECT_TRUE(header.IsSuccess());
    EXPECT_EQ(header.reserved1, 7);
    EXPECT_EQ(header.reserved2, -1);
    // The check returns the length of the body: 28 less the 20 bytes of the header. Nonzero
    // reserved fields do not make it fail.
    EXPECT_EQ(CheckReplyHeader(header), 8u);
}

TEST(WireReplyHeader, LengthsThatCannotHoldTheHeaderOrAreBeyondReasonAreRefused)
{
    // Too large for one reply (read past by the exchange), or beyond reason.
    struct Case {
        int32_t total;
        bool tooLarge;
    };
    // The values sit on both sides of each limit: 19 is one short of a bare header, and
    // kMaxSkippedReply itself still counts as too large while one more is a bad reply.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{19, false}, Case{-20, false},
                         Case{static_cast<int32_t>(kMaxReplyLength + 1), true},
                         Case{static_cast<int32_t>(kMaxSkippedReply), true},
                         Case{static_cast<int32_t>(kMaxSkippedReply + 1), false}, Case{0x7FFFFFFF, false}}) {
        ReplyHeader header{10, c.total, kTagReply, 0, 0};
        // The handler for CReplyTooLarge stands first so that the two outcomes stay apart even if
        // one type derives from the other.
        try {
            CheckReplyHeader(header);
            ADD_FAILURE() << c.total << " accepted";
        } catch (const CReplyTooLarge&) {
            EXPECT_TRUE(c.tooLarge) << c.total;
        } catch (const CBadReply&) {
            EXPECT_FALSE(c.tooLarge) << c.total;
        }
    }
    // Both ends of the accepted range: a header with no body, and the longest reply allowed.
    EXPECT_EQ(CheckReplyHeader(ReplyHeader{10, 20, kTagReply, 0, 0}), 0u);
    EXPECT_EQ(CheckReplyHeader(ReplyHeader{10, static_cast<int32_t>(kMaxReplyLength), kTagReply, 0, 0}),
              kMaxReplyLength - 20);
}

TEST(WireReplyHeader, AnotherMarkIsABadReplyMark)
{
    try {
        // The length of 24 is valid, so the mark, 11 instead of 10, is the one thing to object to.
        CheckReplyHeader(ReplyHeader{11, 24, kTagReply, 0, 0});
        FAIL();
    } catch (const CBadReplyMark& error) {
        EXPECT_EQ(error.Mark(), 11);
    }
}

TEST(WireEncodings, WriterProducesLittleEndianTextsAndCodes)
{
    ByteVector out;
    // A short text has a one-byte length before it, a long text a four-byte one, and neither has a
    // terminator.
    CWireWriter(out).Byte(0xAB).Int16(-2).Int32(0x01020304).Int64(-1).Code(kClassEvent).ShortText("uid").LongText(
        "ab");
    const ByteVector expected = Bytes()
                                    .U8(0xAB)
                                    .I16(-2)
                                    .I32(0x01020304)
                                    .I64(-1)
                                    .Raw("tvhS")
                                    .U8(3)
                                    .Raw("uid")
                                    .I32(2)
                                    .Raw("ab");
    EXPECT_EQ(out, expected);
}

TEST(WireEncodings, ShortTextIsCutTo255Bytes)
{
    ByteVector out;
    CWireWriter(out).ShortText(std::string(300, 'x'));
    // One length byte and 255 of text. The length must be cut along with the text: 300 in one byte
    // would wrap to 44 and put the reader out of step.
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out[0], 255);
}

TEST(WireEncodings, TimesTravelAsUtc)
{
    ScopedTimeZone zone("America/New_York");
    const int64_t utc = 1700000000;  // 2023-11-14 22:13:20 UTC, 17:13:20 in New York
    ByteVector out;
    // CDateTime counts local seconds here, so the writer adds the five hours back and the reader
    // takes them off again.
    CWireWriter(out).Time(CDateTime(utc - 5 * 3600));
    EXPECT_EQ(out, Bytes().I64(utc).Get());
    CWireReader in(out);
    EXPECT_EQ(in.Time().value, utc - 5 * 3600);
}

TEST(WireReader, ReadsPastTheEndAreRefusedNotOverrun)
{
    const ByteVector bytes = Bytes().I32(5).U8(9).Raw("abc");
    CWireReader in(bytes);
    EXPECT_EQ(in.Int32(), 5);
    EXPECT_THROW(in.ShortText(), CBadReply);  // announces 9, holds 3

    const ByteVector negativeBytes = Bytes().I32(-1).Raw("abcd");
    CWireReader negative(negativeBytes);
    // A negative length is refused outright; the limit of 255 does not turn it into a cut.
    EXPECT_THROW(negative.LongText(255), CBadReply);

    // The buffer holds 4 + 1 + 3 = 8 bytes, so a start at 9 fails in the constructor.
    EXPECT_THROW(CWireReader(bytes, 9), CBadReply);
}

TEST(WireReader, LongTextsAreCutButThePositionMovesPastThem)
{
    const ByteVector bytes = Bytes().U8(6).Raw("abcdef").I32(77);
    CWireReader in(bytes);
    // Four characters are kept but all six consumed; otherwise the next number would begin at
    // "ef".
    EXPECT_EQ(in.ShortText(4), "abcd");
    EXPECT_EQ(in.Int32(), 77);
}

TEST(WireReader, WindowsTextsBecomeUtf8CutOnCharacterBoundaries)
{
    // A limit counts the wire's bytes: "Zo\xEB" fills a field of three whole
    // (four bytes as UTF-8), "Zo\xEB!" keeps its first three characters.
    const ByteVector bytes =
        Bytes().U8(3).Raw("Zo\xEB").I32(4).Raw("Zo\xEB!").U8(4).Raw("Zo\xEB!").U8(4).Raw("Zo\xC3\xAB").U8(4).Raw(
            "Zo\xC3\xAB");
    CWireReader in(bytes);
    EXPECT_EQ(in.ShortText(), "Zo\xC3\xAB");
    EXPECT_EQ(in.LongText(255), "Zo\xC3\xAB!");
    EXPECT_EQ(in.ShortText(3), "Zo\xC3\xAB");
    EXPECT_EQ(in.ShortText(), "Zo\xC3\x83\xC2\xAB") << "bytes that look like UTF-8 are Windows-1252 too";
    EXPECT_EQ(in.ShortText(3), "Zo\xC3\x83") << "and held to the limit in their bytes";
    // Two of the texts were cut to three characters, yet their fourth bytes were consumed as well.
    EXPECT_EQ(in.Remaining(), 0u);
}

// What we send is the server's bytes: Windows-1252, as other clients write.
TEST(WireEncodings, TextsTravelInWindows1252)
{
    ByteVector out;
    // The literal is split before the "e" because a hex escape takes in any hex digits that follow
    // it.
    CWireWriter(out)
        .ShortText("Ren\xC3\xA9" "e")
        .LongText("\xE2\x82\xAC \xE2\x80\x9Cok\xE2\x80\x9D")
        .ShortText("L\xC5\x81");
    // Lengths count the converted bytes: the first text is six bytes in UTF-8 but goes out as
    // five.
    const ByteVector expected = Bytes()
                                    .U8(5)
                                    .Raw("Ren\xE9" "e")
                                    .I32(6)
                                    .Raw("\x80 \x93ok\x94")
                                    .U8(3)
                                    .Raw("L\xC5\x81")  // only an earlier build's text: its bytes as the server holds them
                                    .Get();
    EXPECT_EQ(out, expected);

    // 255 accented letters fill a short text, one byte each; more are cut.
    std::string accents;
    for (int i = 0; i < 300; ++i)
        accents += "\xC3\xA9";
    ByteVector cut;
    // Conversion has to come before the cut: 255 bytes of the UTF-8 would be 127 letters and half
    // of another.
    CWireWriter(cut).ShortText(accents);
    EXPECT_EQ(cut, Bytes().U8(255).Raw(std::string(255, '\xE9')).Get());
}

TEST(WireReader, CountsMustFitWhatIsLeft)
{
    const ByteVector bytes = Bytes().I32(3).I32(1).I32(2);
    CWireReader in(bytes);
    // Three items of at least four bytes need 12, and only 8 are left.
    EXPECT_THROW(in.Count(4), CBadReply);
    const ByteVector negativeBytes = Bytes().I32(-5);
    CWireReader negative(negativeBytes);
    // With a minimum size of zero any count would fit, so the sign needs its own check.
    EXPECT_THROW(negative.Count(0), CBadReply);
    const ByteVector hugeBytes = Bytes().I32(0x7FFFFFFF).I32(0);
    CWireReader huge(hugeBytes);
    EXPECT_THROW(huge.Count(1), CBadReply);
}

TEST(WireErrors, EveryFailureIsAStdException)
{
    const auto thrower = [](int which) {
        switch (which) {
        case 0: throw CConnectionLost("lost");
        case 1: throw CBadReply("bad");
        case 2: throw CBadReplyMark(3);
        default: throw CServerError(3000);
        }
    };
    for (int which = 0; which < 4; ++which)
        EXPECT_THROW(thrower(which), std::exception);
    EXPECT_EQ(ErrorCode(Bytes().I32(4000).Get()), 4000);
    // A body too short for the four-byte code is a bad reply, not a code made from fewer bytes.
    EXPECT_THROW(ErrorCode(Bytes().U8(1).Get()), CBadReply);
}

}  // namespace
