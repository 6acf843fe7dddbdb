/*
 * Holds the key table as one text and reads it. LookupKeyTableLine splits the table at CR LF and
 * each line at commas, then returns the first line whose second field equals the character.
 * ReadKeyTableLine splits one line into its five fields. The comma key's line cannot pass through
 * that split intact, so both functions handle it before splitting. TypingPauseBounds does not use
 * the table.
 */
#include "page/key_table.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "foundation/text.h"

namespace page {
namespace {

// Lines 1-16 and the other groups of named keys type nothing; on them the
// first field repeats the virtual-key code.
constexpr char kKeyTableText[] =
    "27,Escape,0,0,27\r\n"
    "112,F1,0,0,112\r\n"
    "113,F2,0,0,113\r\n"
    "114,F3,0,0,114\r\n"
    "115,F4,0,0,115\r\n"
    "116,F5,0,0,116\r\n"
    "117,F6,0,0,117\r\n"
    "118,F7,0,0,118\r\n"
    "119,F8,0,0,119\r\n"
    "120,F9,0,0,120\r\n"
    "121,F10,0,0,121\r\n"
    "122,F11,0,0,122\r\n"
    "123,F12,0,0,123\r\n"
    "44,PrintScreen,0,0,44\r\n"
    "145,ScrollLock,0,0,145\r\n"
    "19,Pause,0,0,19\r\n"
    "96,`,1,0,192\r\n"
    "49,1,1,0,49\r\n"
    "50,2,1,0,50\r\n"
    "51,3,1,0,51\r\n"
    "52,4,1,0,52\r\n"
    "53,5,1,0,53\r\n"
    "54,6,1,0,54\r\n"
    "55,7,1,0,55\r\n"
    "56,8,1,0,56\r\n"
    "57,9,1,0,57\r\n"
    "48,0,1,0,48\r\n"
    "45,-,1,0,189\r\n"
    "61,=,1,0,187\r\n"
    "8,Backspace,0,0,8\r\n"
    "45,Insert,0,0,45\r\n"
    "36,Home,0,0,36\r\n"
    "33,PageUp,0,0,33\r\n"
    "144,NumLock,0,0,144\r\n"
    "9,Tab,0,0,9\r\n"
    "113,q,1,0,81\r\n"
    "119,w,1,0,87\r\n"
    "101,e,1,0,69\r\n"
    "114,r,1,0,82\r\n"
    "116,t,1,0,84\r\n"
    "121,y,1,0,89\r\n"
    "117,u,1,0,85\r\n"
    "105,i,1,0,73\r\n"
    "111,o,1,0,79\r\n"
    "112,p,1,0,80\r\n"
    "91,[,1,0,219\r\n"
    "93,],1,0,221\r\n"
    "92,\\,1,0,220\r\n"
    "46,Delete,0,0,46\r\n"
    "35,End,0,0,35\r\n"
    "34,PageDown,0,0,34\r\n"
    "20,CapsLock,0,0,20\r\n"
    "97,a,1,0,65\r\n"
    "115,s,1,0,83\r\n"
    "100,d,1,0,68\r\n"
    "102,f,1,0,70\r\n"
    "103,g,1,0,71\r\n"
    "104,h,1,0,72\r\n"
    "106,j,1,0,74\r\n"
    "107,k,1,0,75\r\n"
    "108,l,1,0,76\r\n"
    "59,;,1,0,186\r\n"
    "39,',1,0,222\r\n"
    "13,Enter,1,0,13\r\n"
    "16,Shift,0,0,16\r\n"
    "122,z,1,0,90\r\n"
    "120,x,1,0,88\r\n"
    "99,c,1,0,67\r\n"
    "118,v,1,0,86\r\n"
    "98,b,1,0,66\r\n"
    "110,n,1,0,78\r\n"
    "109,m,1,0,77\r\n"
    "44,,,1,0,188\r\n"
    "46,.,1,0,190\r\n"
    "47,/,1,0,191\r\n"
    "16,Shift,0,0,16\r\n"
    "38,ArrowUp,0,0,38\r\n"
    "17,Control,0,0,17\r\n"
    "91,Meta,0,0,91\r\n"
    "18,Alt,0,0,18\r\n"
    "32, ,1,0,32\r\n"
    "18,Alt,0,0,18\r\n"
    "93,ContextMenu,0,0,93\r\n"
    "17,Control,0,0,17\r\n"
    "37,ArrowLeft,0,0,37\r\n"
    "40,ArrowDown,0,0,40\r\n"
    "39,ArrowRight,0,0,39\r\n"
    "126,~,1,1,192\r\n"
    "33,!,1,1,49\r\n"
    "64,@,1,1,50\r\n"
    "35,#,1,1,51\r\n"
    "36,$,1,1,52\r\n"
    "37,%,1,1,53\r\n"
    "94,^,1,1,54\r\n"
    "38,&,1,1,55\r\n"
    "42,*,1,1,56\r\n"
    "40,(,1,1,57\r\n"
    "41,),1,1,48\r\n"
    "95,_,1,1,189\r\n"
    "43,+,1,1,187\r\n"
    "81,Q,1,0,81\r\n"
    "87,W,1,0,87\r\n"
    "69,E,1,0,69\r\n"
    "82,R,1,0,82\r\n"
    "84,T,1,0,84\r\n"
    "89,Y,1,0,89\r\n"
    "85,U,1,0,85\r\n"
    "73,I,1,0,73\r\n"
    "79,O,1,0,79\r\n"
    "80,P,1,0,80\r\n"
    "123,{,1,1,219\r\n"
    "125,},1,1,221\r\n"
    "124,|,1,1,220\r\n"
    "65,A,1,0,65\r\n"
    "83,S,1,0,83\r\n"
    "68,D,1,0,68\r\n"
    "70,F,1,0,70\r\n"
    "71,G,1,0,71\r\n"
    "72,H,1,0,72\r\n"
    "74,J,1,0,74\r\n"
    "75,K,1,0,75\r\n"
    "76,L,1,0,76\r\n"
    "58,:,1,1,186\r\n"
    "34,\",1,1,222\r\n"
    "90,Z,1,0,90\r\n"
    "88,X,1,0,88\r\n"
    "67,C,1,0,67\r\n"
    "86,V,1,0,86\r\n"
    "66,B,1,0,66\r\n"
    "78,N,1,0,78\r\n"
    "77,M,1,0,77\r\n"
    "60,<,1,1,188\r\n"
    "62,>,1,1,190\r\n"
    "63,?,1,1,191";

// Always returns at least one piece: n separators give n + 1 pieces, empty ones included. So
// "44,,,1,0,188" gives six pieces ("44", "", "", "1", "0", "188"), and an empty text gives one
// empty piece.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + separator.size());
  }
}

int32_t DecimalValue(std::string_view field) {
  int32_t value = 0;
  // std::from_chars leaves value untouched when no digit starts the field or the number is out of
  // range, so those cases give 0; only leading digits are read, so "12x" gives 12.
  std::from_chars(field.data(), field.data() + field.size(), value);
  return value;
}

}  // namespace

// sizeof counts the terminating NUL, and the - 1 leaves it out of the view.
const std::string_view kKeyTable(kKeyTableText, sizeof kKeyTableText - 1);

std::optional<KeyTableLine> ReadKeyTableLine(std::string_view line) {
  line = foundation::TextView(line);
  // Checked before splitting, because the comma line splits into six pieces and the size check
  // below would reject it.
  if (line == kCommaKeyLine) return KeyTableLine{"44", ",", "1", "0", 188};
  std::vector<std::string_view> fields = SplitAt(line, ",");
  // Any text of exactly five comma-separated fields is accepted, whether or not it appears in the
  // table.
  if (fields.size() != 5) return std::nullopt;
  return KeyTableLine{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                      std::string(fields[3]), DecimalValue(fields[4])};
}

std::string LookupKeyTableLine(std::string_view character) {
  character = foundation::TextView(character);
  // The scan below can find neither of these: the table's comma line splits into six pieces, and
  // CR LF is the line separator, so it never occurs inside a line.
  if (character == ",") return std::string(kCommaKeyLine);
  if (character == "\r\n") return std::string(kEnterKeyLine);
  // The whole table is split again on every call; the first line in table order whose second field
  // matches wins.
  for (std::string_view line : SplitAt(kKeyTable, "\r\n")) {
    std::vector<std::string_view> fields = SplitAt(line, ",");
    if (fields.size() == 5 && fields[1] == character) return std::string(line);
  }
  return {};
}

PauseBounds TypingPauseBounds(int32_t shortestMs, int32_t longestMs) {
  int32_t shortest = shortestMs > 0 ? shortestMs : 60;
  int32_t longest = longestMs > 0 ? longestMs : 90;
  // For example, (100, 50) gives 50 to 100 ms, and (0, 30) gives a shortest of 60 and a longest of
  // 30, reordered to 30 to 60.
  return {std::min(shortest, longest), std::max(shortest, longest)};
}

}  // namespace page
