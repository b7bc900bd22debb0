# Whole frames as kitty graphics images: zlib packs them.
HOST_LIBS += -lz
