/*
 * Turns the raw numbers and codes of an item record into names, sizes and slots by way of constant
 * tables. The type index is the hinge: ItemTypeIndex cuts it out of a type word,
 * ItemTypeIndexOfCode finds it from a three-letter code, and ItemTypeEntry turns it into the text
 * from which the name and size are cut. The entry table and the code string must therefore keep
 * the same order, and the ranges in TypeHasDurability follow it too. Apart from the constant
 * tables nothing is shared, so the functions can be called in any order.
 */
#include "model/nametables.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace satchelry {
namespace {

// Pairs a location byte with its text. The codes have gaps, so the table is searched and not
// indexed.
struct LocationEntry {
  std::uint8_t code;
  const char* name;
};

// Matched on the whole value by LocationName. The values 1 and 3 are absent, and ItemLocationName
// handles them itself as slots.
constexpr std::array<LocationEntry, 11> kLocations = {{
    {0x00, kKeptLocation},
    {0x02, "Neck"},
    {0x04, "Left hand"},
    {0x05, "Right hand"},
    {0x06, "Left wrist"},
    {0x07, "Right wrist"},
    {0x08, "Belt"},
    {0x09, "Foot"},
    {0x0A, "Glove"},
    {0x0C, "Head"},
    {0x1C, "Body"},
}};

// The position is the quality number, so the order matters: quality 2 reads "Normal" and 7 "Unique
// item (gold)".
constexpr std::array<const char*, kRarityCount> kRarities = {
    "Cracked",
    "Damaged",
    "Normal",
    "Superior",
    "Magic (bleue)",
    "Set Item (green)",
    "Rare item (yellow)",
    "Unique item (gold)",
};

// Each entry is the name, then " :", the height digit, "x" and the width digit.
// The position of an entry is the type index it stands for.
constexpr std::array<const char*, kItemTypeCount> kItemTypes = {
    "Hand Axe :3x1",
    "Axe :3x2",
    "Double Axe :3x2",
    "Military Pick :3x2",
    "War Axe :3x2",
    "Large Axe :3x2",
    "Broad Axe :3x2",
    "Battle Axe :3x2",
    "Great Axe :4x2",
    "Giant Axe :3x2",
    "Wand :2x1",
    "Yew Wand :2x1",
    "Bone Wand :2x1",
    "Grim Wand :2x1",
    "Club :3x1",
    "Scepter :3x1",
    "Grand Scepter :3x1",
    "War Scepter :3x2",
    "Spiked Club :3x1",
    "Mace :3x1",
    "Morning Star :3x1",
    "Flail :3x2",
    "War Hammer :3x2",
    "Maul :4x2",
    "Great Maul :3x2",
    "Short Sword :3x1",
    "Scimitar :3x1",
    "Sabre :3x1",
    "Falchion :3x1",
    "Crystal Sword :3x2",
    "Broad Sword :3x2",
    "Long Sword :3x2",
    "War Sword :3x1",
    "Two Handed Sword :4x1",
    "Claymore :4x1",
    "Giant Sword :4x1",
    "Bastard Sword :4x1",
    "Flamberge :4x2",
    "Great Sword :4x2",
    "Dagger :2x1",
    "Dirk :2x1",
    "Kris :3x1",
    "Blade :3x1",
    "Throwing Knife :2x1",
    "Throwing Axe :2x1",
    "Balanced Knife :2x1",
    "Balanced Axe :3x2",
    "Javelin :3x1",
    "Pilum :3x1",
    "Short Spear :3x1",
    "Glaive :4x1",
    "Throwing Spear :4x1",
    "Spear :4x2",
    "Trident :4x2",
    "Brandistock :4x2",
    "Spetum :4x2",
    "Pike :4x2",
    "Bardiche :4x2",
    "Voulge :4x2",
    "Scythe :4x2",
    "PoleAxe :4x2",
    "Halberd :4x2",
    "War Scythe :4x2",
    "Short Staff :3x1",
    "Long Staff :4x1",
    "Gnarled Staff :4x1",
    "Battle Staff :4x1",
    "War Staff :4x2",
    "Short Bow :3x2",
    "Hunter's Bow :3x2",
    "Long Bow :4x2",
    "Composite Bow :3x2",
    "Short Battle Bow :3x2",
    "Long Battle Bow :4x2",
    "Short War Bow :3x2",
    "Long War Bow :4x2",
    "Light Crossbow :3x2",
    "Crossbow :3x2",
    "Heavy Crossbow :4x2",
    "Repeating Crossbow :3x2",
    "Rancid Gas Potion :1x1",
    "Oil Potion :1x1",
    "Choking Gas Potion :1x1",
    "Exploding Potion :1x1",
    "Strangling Gas Potion :1x1",
    "Fulmination Potion :1x1",
    "Decoy Gidbinn :2x1",
    "The Gidbinn :2x1",
    "Wirt's Leg :3x1",
    "Horadric Malus :2x1",
    "Hell Forge Hammer :3x2",
    "Horadric Staff :4x1",
    "Shaft of the Horadric Staff :3x1",
    "Hatchet :3x1",
    "Cleaver :3x2",
    "Twin Axe :3x2",
    "Crowbill :3x2",
    "Naga :3x2",
    "Military Axe :3x2",
    "Bearded Axe :3x2",
    "Tabar :3x2",
    "Gothic Axe :4x2",
    "Ancient Axe :3x2",
    "Burnt Wand :2x1",
    "Petrified Wand :2x1",
    "Tomb Wand :2x1",
    "Grave Wand :2x1",
    "Cudgel :3x1",
    "Rune Scepter :3x1",
    "Holy Water Sprinkler :3x1",
    "Divine Scepter :3x2",
    "Barbed Club :3x1",
    "Flanged Mace :3x1",
    "Jagged Star :3x1",
    "Knout :3x2",
    "Battle Hammer :3x2",
    "War Club :4x2",
    "Martel de Fer :3x2",
    "Gladius :3x1",
    "Cutlass :3x1",
    "Shamshir :3x1",
    "Tulwar :3x1",
    "Dimensional Blade :3x2",
    "Battle Sword :3x2",
    "Rune Sword :3x2",
    "Ancient Sword :3x1",
    "Espandon :4x1",
    "Dacian Falx :4x1",
    "Tusk Sword :4x1",
    "Gothic Sword :4x1",
    "Zweihander :4x2",
    "Executioner Sword :4x2",
    "Poignard :2x1",
    "Rondel :2x1",
    "Cinquedeas :3x1",
    "Stilletto :3x1",
    "Battle Dart :2x1",
    "Fransisca :2x1",
    "War Dart :2x1",
    "Hurlbat :3x2",
    "War Javelin :3x1",
    "Great Pilum :3x1",
    "Simbilan :3x1",
    "Spiculum :4x1",
    "Harpoon :4x1",
    "War Spear :4x2",
    "Fuscina :4x2",
    "War Fork :4x2",
    "Yari :4x2",
    "Lance :4x2",
    "Lochaber Axe :4x2",
    "Bill :4x2",
    "Battle Scythe :4x2",
    "Partizan :4x2",
    "Bec-De-Corbin :4x2",
    "Grim Scythe :4x2",
    "IO Staff :3x1",
    "Quarter Staff :4x1",
    "Cedar Staff :4x1",
    "Gothic Staff :4x1",
    "Rune Staff :4x2",
    "Edge Bow :3x2",
    "Razor Bow :3x2",
    "Cedar Bow :4x2",
    "Double Bow :3x2",
    "Short Siege Bow :3x2",
    "Large Siege Bow :4x2",
    "Rune Bow :3x2",
    "Gothic Bow :4x2",
    "Arbelest :3x2",
    "Siege Crossbow :3x2",
    "Ballista :4x2",
    "Chu-Ko-Nu :3x2",
    "Khalim's Flail :3x2",
    "Khalim's Will :3x2",
    "Cap :2x2",
    "Skull Cap :2x2",
    "Helm :2x2",
    "Full Helm :2x2",
    "Great Helm :2x2",
    "Crown :2x2",
    "Mask :2x2",
    "Quilted Armor :3x2",
    "Leather Armor :3x2",
    "Hard Leather Armor :3x2",
    "Studded Leather :3x2",
    "Ring Mail :3x2",
    "Scale Mail :3x2",
    "Chain Mail :3x2",
    "Breast Plate :3x2",
    "Splint Mail :3x2",
    "Plate Mail :3x2",
    "Field Plate :3x2",
    "Gothic Plate :3x2",
    "Full Plate Mail :3x2",
    "Ancient Armor :3x2",
    "Light Plate :3x2",
    "Buckler :2x2",
    "Small Shield :2x2",
    "Large Shield :3x2",
    "Kite Shield :3x2",
    "Tower Shield :3x2",
    "Gothic Shield :4x2",
    "Leather Gloves :2x2",
    "Heavy Gloves :2x2",
    "Chain Gloves :2x2",
    "Light Guantlets :2x2",
    "Guantlets :2x2",
    "Boots :2x2",
    "Heavy Boots :2x2",
    "Chain Boots :2x2",
    "Light Plated Boots :2x2",
    "Greaves :2x2",
    "Sash :1x2",
    "Light Belt :1x2",
    "Belt :1x2",
    "Heavy Belt :1x2",
    "Plated Belt :1x2",
    "Bone Helm :2x2",
    "Bone Shield :3x2",
    "Spiked Shield :3x2",
    "War Hat :2x2",
    "Sallet :2x2",
    "Casque :2x2",
    "Basinet :2x2",
    "Winged Helm :2x2",
    "Grand Crown :2x2",
    "Death Mask :2x2",
    "Ghost Armor :3x2",
    "SerpentSkin Armor :3x2",
    "DemonHide Armor :3x2",
    "Trellissed Armor :3x2",
    "Linked Mail :3x2",
    "Tigulated Mail :3x2",
    "Mesh Armor :3x2",
    "Cuirass :3x2",
    "Russet Armor :3x2",
    "Templar Coat :3x2",
    "Sharktooth Armor :3x2",
    "Emossed Plate :3x2",
    "Chaos Armor :3x2",
    "Ornate Plate :3x2",
    "Mage Plate :3x2",
    "Defender :2x2",
    "Round Shield :2x2",
    "Scutum :3x2",
    "Dragon Shield :3x2",
    "Pavise :3x2",
    "Ancient Shield :4x2",
    "Demonhide Gloves :2x2",
    "Sharkskin Gloves :2x2",
    "Heavy Bracers :2x2",
    "Battle Guantlets :2x2",
    "War Guantlets :2x2",
    "Demonhide boots :2x2",
    "Sharkskin boots :2x2",
    "Mesh Boots :2x2",
    "Battle Boots :2x2",
    "War Boots :2x2",
    "Demonhide Sash :1x2",
    "Sharkskin Belt :1x2",
    "Mesh Belt :1x2",
    "Battle Belt :1x2",
    "War Belt :1x2",
    "Grim Helm :2x2",
    "Grim Shield :3x2",
    "Barbed Shield :3x2",
    "Elixir of Mana :1x1",
    "\"Not translated\" :1x1",
    "\"Not translated\" :1x1",
    "\"Not translated\" :1x1",
    "\"Not translated\" :1x1",
    "Stamina potion :1x1",
    "Antidote potion :1x1",
    "Rejuvenation potion :1x1",
    "Full Rejuvenation potion :1x1",
    "Thawing potion :1x1",
    "Tomb of Town Portal :2x1",
    "Tomb of Identify :2x1",
    "Amulet :1x1",
    "Top of the Horadric Staff :1x1",
    "Ring :1x1",
    "Gold :1x1",
    "Scroll of Inufus :2x2",
    "Key to the Cairn Stones :2x2",
    "Arrows :3x1",
    "Torch :2x1",
    "Bolts :3x1",
    "Scroll of Town Portal :1x1",
    "Scroll of Identify :1x1",
    // 290 to 301 are the game's body parts in its own order, the Eye at 293.
    "Skeleton HRT :1x1",
    "Skeleton BRZ :1x1",
    "Skeleton Jaw :1x1",
    "Skeleton EYZ :1x1",
    "Skeleton HRN :1x1",
    "Skeleton TAL :1x1",
    "Skeleton FLG :1x1",
    "Skeleton FNG :1x1",
    "Skeleton QLL :1x1",
    "Skeleton SOL :1x1",
    "Skeleton SCZ :1x1",
    "Skeleton SPE :1x1",
    "Key :1x1",
    "The Black Tower Key :2x1",
    "Potion of Life :1x1",
    "A Jade Figurine :2x1",
    "The Golden Bird :2x1",
    "Lam Esen's Tome :2x2",
    "Horadric Cube :2x2",
    "Horadric Scroll :2x2",
    "Mephisto's Soulstone :1x1",
    "Book of Skill :2x2",
    "Khalim's Eye :1x1",
    "Khalim's Heart :1x1",
    "Khalim's Brain :1x1",
    "Ear :1x1",
    "Chipped Amethyst :1x1",
    "Flawed Amethyst :1x1",
    "Amethyst :1x1",
    "Flawless Amethyst :1x1",
    "Perfect Amethyst :1x1",
    "Chipped Topaz :1x1",
    "Flawed Topaz :1x1",
    "Topaz :1x1",
    "Flawless Topaz :1x1",
    "Perfect Topaz :1x1",
    "Chipped Saphirre :1x1",
    "Flawed Saphirre :1x1",
    "Saphirre :1x1",
    "Flawless Saphirre :1x1",
    "Perfect Saphirre :1x1",
    "Chipped Emerald :1x1",
    "Flawed Emerald :1x1",
    "Emerald :1x1",
    "Flawless Emerald :1x1",
    "Perfect Emerald :1x1",
    "Chipped Ruby :1x1",
    "Flawed Ruby :1x1",
    "Ruby :1x1",
    "Flawless Ruby :1x1",
    "Perfect Ruby :1x1",
    "Chipped Diamond :1x1",
    "Flawed Diamond :1x1",
    "Diamond :1x1",
    "Flawless Diamond :1x1",
    "Perfect Diamond :1x1",
    "Minor Healing Potion :1x1",
    "Light Healing Potion :1x1",
    "Healing Potion :1x1",
    "Greater Healing Potion :1x1",
    "Super Healing Potion :1x1",
    "Minor Mana Potion :1x1",
    "Light Mana Potion :1x1",
    "Mana Potion :1x1",
    "Greater Mana Potion :1x1",
    "Super Mana Potion :1x1",
    "Chipped Skull :1x1",
    "Flawed Skull :1x1",
    "Skull :1x1",
    "Flawless Skull :1x1",
    "Perfect Skull :1x1",
};

// A type word of this value or above whose index has no entry shows as unknown; below it,
// as empty text.
constexpr std::uint16_t kUnknownTypeWord = 0x2000;
constexpr std::size_t kTypeIndexMask = 0x3FF;  // bits 4 to 13 of the type word
// ItemNameAt cuts this many characters off an entry and ItemSizeAt counts back from its end, so an
// entry must end in exactly this form, with one digit for each measure.
constexpr std::size_t kSizeSuffixLength = 5;   // " :HxW"

// The game's equipped slots whose codes differ from the whole-byte location codes.
constexpr std::uint8_t kSlotMask = 0x0F;  // bits 48 to 51 of the record
// Neither this value nor the next is a code in kLocations, so without these two constants such a
// slot would have no name.
constexpr std::uint8_t kHeadSlot = 1;
constexpr std::uint8_t kTorsoSlot = 3;

// The game's three-letter type codes, in the order of the item-type table: the code at
// position i is the item of entry i. Records of 1.04 to 1.06 name their type by code.
constexpr std::string_view kTypeCodes =
    "hax axe 2ax mpi wax lax bax btx gax gix wnd ywn bwn gwn clb scp gsc wsp spc mac "
    "mst fla whm mau gma ssd scm sbr flc crs bsd lsd wsd 2hs clm gis bsw flb gsd dgr "
    "dir kri bld tkf tax bkf bal jav pil ssp glv tsp spr tri brn spt pik bar vou scy "
    "pax hal wsc sst lst cst bst wst sbw hbw lbw cbw sbb lbb swb lwb lxb mxb hxb rxb "
    "gps ops gpm opm gpl opl d33 g33 leg hdm hfh hst msf 9ha 9ax 92a 9mp 9wa 9la 9ba "
    "9bt 9ga 9gi 9wn 9yw 9bw 9gw 9cl 9sc 9qs 9ws 9sp 9ma 9mt 9fl 9wh 9m9 9gm 9ss 9sm "
    "9sb 9fc 9cr 9bs 9ls 9wd 92h 9cm 9gs 9b9 9fb 9gd 9dg 9di 9kr 9bl 9tk 9ta 9bk 9b8 "
    "9ja 9pi 9s9 9gl 9ts 9sr 9tr 9br 9st 9p9 9b7 9vo 9s8 9pa 9h9 9wc 8ss 8ls 8cs 8bs "
    "8ws 8sb 8hb 8lb 8cb 8s8 8l8 8sw 8lw 8lx 8mx 8hx 8rx qf1 qf2 cap skp hlm fhl ghm "
    "crn msk qui lea hla stu rng scl chn brs spl plt fld gth ful aar ltp buc sml lrg "
    "kit tow gts lgl vgl mgl tgl hgl lbt vbt mbt tbt hbt lbl vbl mbl tbl hbl bhm bsh "
    "spk xap xkp xlm xhl xhm xrn xsk xui xea xla xtu xng xcl xhn xrs xpl xlt xld xth "
    "xul xar xtp xuc xml xrg xit xow xts xlg xvg xmg xtg xhg xlb xvb xmb xtb xhb zlb "
    "zvb zmb ztb zhb xh9 xsh xpk elx hpo mpo hpf mpf vps yps rvs rvl wms tbk ibk amu "
    "vip rin gld bks bkd aqv tch cqv tsc isc hrt brz jaw eyz hrn tal flg fng qll sol "
    "scz spe key luv xyz j34 g34 bbb box tr1 mss ass qey qhr qbr ear gcv gfv gsv gzv "
    "gpv gcy gfy gsy gly gpy gcb gfb gsb glb gpb gcg gfg gsg glg gpg gcr gfr gsr glr "
    "gpr gcw gfw gsw glw gpw hp1 hp2 hp3 hp4 hp5 mp1 mp2 mp3 mp4 mp5 skc skf sku skl "
    "skz ";
// In the string a space follows each code, the last one included, so codes start 4 characters
// apart.
constexpr std::size_t kCodeLength = 3;

}  // namespace

// Looks only at the places where a code starts, so letters that straddle two codes do not match.
// For "2ax" the third step, i = 2, compares the 3 characters from position 8 and gives index 2,
// the entry "Double Axe". Letter case counts. The string must hold kItemTypeCount codes, since
// substr throws for a start beyond its end.
std::optional<std::size_t> ItemTypeIndexOfCode(std::string_view code) {
  // Without this check the search would be pointless for other lengths, as the pieces compared are
  // 3 characters long; an empty code ends here too.
  if (code.size() != kCodeLength) return std::nullopt;
  for (std::size_t i = 0; i < kItemTypeCount; ++i) {
    if (kTypeCodes.substr(i * (kCodeLength + 1), kCodeLength) == code) return i;
  }
  return std::nullopt;
}

// Reads the size from the end of the entry's text, so the length of the name does not matter. An
// index without an entry gives nullopt.
std::optional<ItemSize> ItemSizeAt(std::size_t index) {
  const char* entry = ItemTypeEntry(index);
  if (entry == nullptr) return std::nullopt;
  const std::string_view text(entry);
  // Counts from the end, where 1 is the last character. In "Axe :3x2", digit(3) is the height 3
  // and digit(1) the width 2; position 2 is the "x".
  const auto digit = [&](std::size_t fromEnd) {
    return static_cast<unsigned>(text[text.size() - fromEnd] - '0');
  };
  return ItemSize{digit(3), digit(1)};
}

// Cuts the size off the entry: "Hand Axe :3x1" has 13 characters, and the first 8 are the name. An
// index without an entry gives an empty string.
std::string ItemNameAt(std::size_t index) {
  const char* entry = ItemTypeEntry(index);
  if (entry == nullptr) return {};
  const std::string_view text(entry);
  return std::string(text.substr(0, text.size() - kSizeSuffixLength));
}

// The bounds check the name and size functions rely on. A type word can hold an index up to 1023,
// beyond the table's end, so callers must test for null.
const char* ItemTypeEntry(std::size_t index) {
  return index < kItemTypes.size() ? kItemTypes[index] : nullptr;
}

namespace {

// Read in both directions, from slot to name and from name to slot, so the names must differ from
// each other. That is why the second pair of hands carries "(second set)".
constexpr std::array<std::pair<WornSlot, const char*>, 12> kWornSlots = {{
    {WornSlot::kHead, "Head"},
    {WornSlot::kNeck, "Neck"},
    {WornSlot::kBody, "Body"},
    {WornSlot::kLeftHand, "Left hand"},
    {WornSlot::kRightHand, "Right hand"},
    {WornSlot::kLeftWrist, "Left wrist"},
    {WornSlot::kRightWrist, "Right wrist"},
    {WornSlot::kBelt, "Belt"},
    {WornSlot::kFoot, "Foot"},
    {WornSlot::kGlove, "Glove"},
    {WornSlot::kLeftHandSecondSet, "Left hand (second set)"},
    {WornSlot::kRightHandSecondSet, "Right hand (second set)"},
}};

}  // namespace

// A slot that is not in the table gives an empty text and not null, so the result can be used as a
// string without a test.
const char* WornSlotName(WornSlot slot) {
  for (const auto& [s, name] : kWornSlots) {
    if (s == slot) return name;
  }
  return "";
}

// The reverse of WornSlotName. It takes the exact text, letter case included; an empty or unknown
// name gives nullopt.
std::optional<WornSlot> WornSlotNamed(std::string_view name) {
  for (const auto& [s, slotName] : kWornSlots) {
    if (name == slotName) return s;
  }
  return std::nullopt;
}

// Matches the whole value. The empty string means "no such code", and ItemLocationName uses it to
// tell when to try the low bits.
std::string LocationName(std::uint8_t code) {
  for (const auto& entry : kLocations) {
    if (entry.code == code) return entry.name;
  }
  return {};
}

// The quality is used directly as the index, and a number past the end of the table gives an empty
// string.
std::string RarityName(std::uint8_t quality) {
  return quality < kRarities.size() ? kRarities[quality] : std::string{};
}

// Tries the whole byte first and only then its low four bits. The order matters: 0x1C is "Body" as
// a whole, but its low bits, 0x0C, would read "Head". A byte such as 0x14 has no entry, and its
// low bits, 4, give "Left hand".
std::string ItemLocationName(std::uint8_t locationByte) {
  if (std::string name = LocationName(locationByte); !name.empty()) return name;
  // Any other byte: the game's equipped slot in its low four bits.
  const std::uint8_t slot = locationByte & kSlotMask;
  // Reached by 0x01, and also by 0x11 or 0x21, whose upper bits the mask has dropped.
  if (slot == kHeadSlot) return "Head";
  if (slot == kTorsoSlot) return "Body";
  // The remaining slots share their numbers with the location codes. Slot 0, as in 0x10, gives
  // kKeptLocation, and one without an entry, such as 0x0D, gives an empty string.
  return LocationName(slot);
}

// Decides by position in the item-type table, so an entry inserted there would shift these ranges.
bool TypeHasDurability(std::size_t index) {
  // Both ends count as inside, so in(0, 42) still holds for index 42.
  const auto in = [index](std::size_t first, std::size_t last) {
    return index >= first && index <= last;
  };
  // The gaps are 43 to 51 and 136 to 144, the throwing weapons and javelins; 68 to 85, the bows,
  // crossbows and thrown potions; and 161 to 172, the second run of bows and crossbows. The last
  // range ends at 266, the "Barbed Shield", and what follows is potions, scrolls, jewellery, gems
  // and the like.
  return in(0, 42) || in(52, 67) || in(86, 135) || in(145, 160) || in(173, 266);
}

// Drops the low four bits by the shift and the top two by the mask. The word 0x1190 shifted is
// 0x119, or 281, the entry "Ring"; 0xD190 gives the same index, since only its top two bits
// differ.
std::size_t ItemTypeIndex(std::uint16_t typeWord) { return (typeWord >> 4) & kTypeIndexMask; }

// Tells two cases apart when the index has no entry, and it compares the whole word for that, not
// the index. The word 0x1F00 has index 496 and gives an empty text, while 0x2000 has index 512 and
// gives the text for an unknown item.
std::string ItemTypeName(std::uint16_t typeWord) {
  const std::size_t index = ItemTypeIndex(typeWord);
  if (ItemTypeEntry(index) == nullptr)
    return typeWord >= kUnknownTypeWord ? "Unknow item" : std::string{};
  return ItemNameAt(index);
}

// Gives nullopt wherever the index has no entry, whether ItemTypeName shows that word as unknown
// or as empty.
std::optional<ItemSize> ItemTypeSize(std::uint16_t typeWord) {
  return ItemSizeAt(ItemTypeIndex(typeWord));
}

// Zero does not mean worn out here: it is shown as the short word for indestructible, and other
// values as plain decimal numbers.
std::string DurabilityText(unsigned durability) {
  return durability == 0 ? std::string("Indest.") : std::to_string(durability);
}

}  // namespace satchelry
