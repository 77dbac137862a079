/*
 * Maps each phrase code to its text by position alone, through a table fixed at compile time.
 * DecodeLine tests a byte with IsPhraseCode and then appends what Phrase returns; the result is
 * not scanned again, so a phrase cannot contain other codes.
 */
#pragma once
// The 128 phrases that codes 127 to 254 stand for in a compressed text line.
// They belong to the reader, not to a publication: every compressed
// publication is read, and written by the binder, with this one table.
#include <array>
#include <cstdint>
#include <string_view>

namespace quire::publication {

// This is also the table's index base. IsPhraseCode in layout.h spells out the same two limits as
// plain numbers, so they have to change together.
inline constexpr uint8_t kFirstPhraseCode = 127;
inline constexpr uint8_t kLastPhraseCode = 254;

// An entry's place is its code, so inserting, removing or reordering one changes the text of every
// compressed publication already written. Blanks inside the quotes count: " the " (132), " the"
// (151) and "he " (187) are different phrases. The size is stated, so an extra entry fails to
// compile, but a missing one would leave an empty phrase at the end.
inline constexpr std::array<std::string_view, 128> PhraseDictionary = {
    " will ",  // 127
    " your ",  // 128
    " have ",  // 129
    " that ",  // 130
    ", and ",  // 131
    " the ",  // 132
    " you ",  // 133
    " and ",  // 134
    " are ",  // 135
    "thing",  // 136
    " with",  // 137
    ".  Th",  // 138
    "ation",  // 139
    " not ",  // 140
    " for ",  // 141
    "s of ",  // 142
    " life",  // 143
    " from",  // 144
    "e of ",  // 145
    "e to ",  // 146
    " this",  // 147
    "here ",  // 148
    "other",  // 149
    "they ",  // 150
    " the",  // 151
    " to ",  // 152
    "    ",  // 153
    " is ",  // 154
    "ing ",  // 155
    " of ",  // 156
    "tion",  // 157
    " it ",  // 158
    " you",  // 159
    " in ",  // 160
    "ever",  // 161
    " can",  // 162
    " con",  // 163
    "ough",  // 164
    ".  I",  // 165
    "come",  // 166
    "ment",  // 167
    "ence",  // 168
    "can ",  // 169
    "all ",  // 170
    "time",  // 171
    "ther",  // 172
    " wor",  // 173
    " but",  // 174
    ".  ",  // 175
    " be",  // 176
    "   ",  // 177
    "ing",  // 178
    "ly ",  // 179
    " a ",  // 180
    " wh",  // 181
    "rea",  // 182
    " in",  // 183
    "ent",  // 184
    "ter",  // 185
    "ind",  // 186
    "he ",  // 187
    " re",  // 188
    "and",  // 189
    "for",  // 190
    "re ",  // 191
    " ma",  // 192
    " an",  // 193
    " we",  // 194
    "ed ",  // 195
    " th",  // 196
    "ist",  // 197
    " of",  // 198
    " is",  // 199
    "en ",  // 200
    "our",  // 201
    "ess",  // 202
    "ear",  // 203
    "one",  // 204
    " to",  // 205
    " on",  // 206
    "all",  // 207
    "ity",  // 208
    "ust",  // 209
    "ive",  // 210
    " it",  // 211
    "se ",  // 212
    "s ",  // 213
    "re",  // 214
    "at",  // 215
    "in",  // 216
    "es",  // 217
    "er",  // 218
    "se",  // 219
    " a",  // 220
    "an",  // 221
    "e ",  // 222
    "ou",  // 223
    "th",  // 224
    "on",  // 225
    " s",  // 226
    "de",  // 227
    "ch",  // 228
    "t ",  // 229
    "en",  // 230
    "is",  // 231
    "ar",  // 232
    "or",  // 233
    "al",  // 234
    "ow",  // 235
    "no",  // 236
    "  ",  // 237
    ", ",  // 238
    "le",  // 239
    "il",  // 240
    "li",  // 241
    "ay",  // 242
    "om",  // 243
    "tr",  // 244
    "y ",  // 245
    "ld",  // 246
    "as",  // 247
    "ir",  // 248
    "it",  // 249
    "ce",  // 250
    " m",  // 251
    "ed",  // 252
    "to",  // 253
    "us",  // 254
};

// Code 132 gives index 132 - 127 = 5, " the ". There is no range check, so the caller must test
// first: 126 would give a negative index and 255 one past the last entry. The view points at a
// string literal and stays valid for the whole run.
inline constexpr std::string_view Phrase(uint8_t code) { return PhraseDictionary[code - kFirstPhraseCode]; }

}  // namespace quire::publication
