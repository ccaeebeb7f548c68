# sound-run: the sound board on sound ROM images and command bytes, into a WAV.
qz3_program(sound-run SOURCES sound_run.cpp DEPENDS qz3_sound qz3_platform)
