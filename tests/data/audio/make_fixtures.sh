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
