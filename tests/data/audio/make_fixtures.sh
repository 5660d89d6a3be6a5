#!/usr/bin/env bash
# Makes the small sound files the audio tests decode: a quarter second of a
# 440 Hz sine at 22050 Hz in each format that needs an outside encoder.
# Plain PCM WAVE and MIDI files are written by the tests themselves.
# Needs sox and oggenc (vorbis-tools). Run from this folder.
set -euo pipefail
cd "$(dirname "$0")"
tone=(-r 22050 -c 1 -n)
synth=(synth 0.25 sine 440 vol 0.5)
sox "${tone[@]}" -b 16 tone_pcm16.wav "${synth[@]}"
oggenc -Q -q 2 -o tone_mono.ogg tone_pcm16.wav
sox "${tone[@]}" -c 2 -b 16 tone_stereo.wav "${synth[@]}"
oggenc -Q -q 2 -o tone_stereo.ogg tone_stereo.wav
sox "${tone[@]}" -e ima-adpcm tone_ima_adpcm.wav "${synth[@]}"
sox "${tone[@]}" -e ms-adpcm tone_ms_adpcm.wav "${synth[@]}"
sox "${tone[@]}" -e u-law tone_ulaw.wav "${synth[@]}"
sox "${tone[@]}" -b 24 tone_pcm24.wav "${synth[@]}"
sox "${tone[@]}" -b 16 tone.aiff "${synth[@]}"
sox "${tone[@]}" -b 16 tone.flac "${synth[@]}"
rm -f tone_pcm16.wav tone_stereo.wav

# Longer Ogg Vorbis files for the streaming decoder: longer than the part a
# load decodes at once, in several layouts (six channels fold to mono).
sox -r 44100 -c 2 -n -b 16 stream.wav synth 3.0 sine 220-880 pinknoise vol 0.4
oggenc -Q -q 0 -o stream_stereo_3s.ogg stream.wav
sox -r 22050 -c 1 -n -b 16 stream.wav synth 1.0 sine 500 vol 0.5
oggenc -Q -q 0 -o stream_mono_1s.ogg stream.wav
sox -r 22050 -c 6 -n -b 16 stream.wav synth 1.5 sine 300 sine 400 sine 500 sine 600 sine 700 sine 800 vol 0.5
oggenc -Q -q 0 -o stream_6ch.ogg stream.wav
rm -f stream.wav
