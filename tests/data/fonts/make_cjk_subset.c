/* Makes NotoSansCJKsc-Subset.otf, the small CJK face of the font tests, from
 * Debian's fonts-noto-cjk: face 2 (Noto Sans CJK SC Regular) of
 * NotoSansCJK-Regular.ttc cut down to the characters the tests draw. Not part
 * of the build; run once by hand when the character set changes:
 *
 *   cc make_cjk_subset.c $(pkg-config --cflags --libs harfbuzz-subset) -o /tmp/subset
 *   /tmp/subset /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc 2 NotoSansCJKsc-Subset.otf
 *
 * The subset keeps no Latin letters and no space, so that tests can show a
 * character falling through to the next face of a font's face list. */
#include <hb-subset.h>
#include <stdio.h>
#include <stdlib.h>

/* 你好世界 中文 测试 漢字 黑体 、。「」 and the ideographic space U+3000. */
static const hb_codepoint_t kChars[] = {0x4F60, 0x597D, 0x4E16, 0x754C, 0x4E2D, 0x6587, 0x6D4B, 0x8BD5,
                                        0x6F22, 0x5B57, 0x9ED1, 0x4F53, 0x3001, 0x3002, 0x300C, 0x300D,
                                        0x3000};

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s FONT INDEX OUT\n", argv[0]);
    return 2;
  }
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(argv[1]);
  if (!blob) return 1;
  hb_face_t* face = hb_face_create(blob, (unsigned)atoi(argv[2]));
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  for (size_t i = 0; i < sizeof kChars / sizeof kChars[0]; ++i)
    hb_set_add(hb_subset_input_unicode_set(input), kChars[i]);
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_DESUBROUTINIZE);
  hb_face_t* out = hb_subset_or_fail(face, input);
  if (!out) return 1;
  hb_blob_t* bytes = hb_face_reference_blob(out);
  unsigned size = 0;
  const char* data = hb_blob_get_data(bytes, &size);
  FILE* f = fopen(argv[3], "wb");
  if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) return 1;
  return 0;
}
