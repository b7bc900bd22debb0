# Whole frames as kitty graphics images: zlib packs them.
HOST_LIBS += -lz
# The benchmark of sixel frames measures libsixel's encoder beside ours.
BENCH_LIBS += -lsixel
# The picture as whole images in mlterm and kitty under Xvfb.
TEST_STEPS += "tests/display/image-terminal-test.sh $(BUILD)/palwave"
