/*
 * Embeds a Python engine script as a raw string and hands it out through whisper_sidecar_script.
 * The script reads one JSON request per stdin line and keeps one model loaded, reloading it only
 * when a request names a different model. It transcribes with word timestamps and silence
 * filtering, and a segment without a word list becomes a single entry. A request without a model
 * uses "small" and one without a language uses "zh"; a "load" command only loads the model. Bad
 * JSON and exceptions turn into {"error": ...} replies, so the loop keeps serving until stdin
 * ends.
 */
#include "asr/whisper_script.hpp"

namespace zn::asr {

namespace {

// One JSON request per input line, one JSON reply per output line; the
// model stays loaded between requests. Logs go to stderr.
constexpr std::string_view kScript = R"PY(#!/usr/bin/env python3
# -*- coding: utf-8 -*-
# Zentrik resident speech recognition engine (faster-whisper).
# Protocol: one JSON request per line on stdin, one JSON reply per line on stdout.
#   {"audio": "<wav>", "language": "zh", "model": "<size or folder>"} -> {"words": [...]}
#   {"cmd": "load", "model": "<size or folder>"}                       -> {"ok": true}
#   any failure                                                        -> {"error": "..."}
# The process ends when stdin reaches end of file.
import json
import sys


def _switch_streams():
    try:
        sys.stdin.reconfigure(encoding="utf-8")
    except Exception:
        pass
    try:
        sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    except Exception:
        pass
    try:
        sys.stderr.reconfigure(encoding="utf-8", newline="\n")
    except Exception:
        pass


def log(msg):
    sys.stderr.write("[whisper_sidecar] " + msg + "\n")
    sys.stderr.flush()


_model = None
_model_size = None


def _ensure(model_size):
    global _model, _model_size
    if _model is not None and _model_size == model_size:
        return _model
    from faster_whisper import WhisperModel
    log(f"加载模型 {model_size} …（device/compute=auto）")
    model = WhisperModel(model_size, device="auto", compute_type="auto")
    _model = model
    _model_size = model_size
    log(f"模型 {model_size} 就绪，常驻内存")
    return _model


def _transcribe(model, audio, language):
    segments, _info = model.transcribe(
        audio,
        language=language,
        beam_size=5,
        word_timestamps=True,
        vad_filter=True,
        vad_parameters=dict(min_silence_duration_ms=200),
    )
    out = []
    for seg in segments:
        words = getattr(seg, "words", None)
        if words:
            for w in words:
                out.append({
                    "text": (w.word or "").strip(),
                    "start": float(w.start),
                    "end": float(w.end),
                })
        else:
            out.append({
                "text": (seg.text or "").strip(),
                "start": float(seg.start),
                "end": float(seg.end),
            })
    return out


def _handle(req):
    model_size = req.get("model") or "small"
    if req.get("cmd") == "load":
        _ensure(model_size)
        return {"ok": True}
    audio = req.get("audio")
    if not audio:
        return {"error": "缺少 audio 参数"}
    model = _ensure(model_size)
    return {"words": _transcribe(model, audio, req.get("language", "zh"))}


def _reply(obj, ensure_ascii=False):
    sys.stdout.write(json.dumps(obj, ensure_ascii=ensure_ascii) + "\n")
    sys.stdout.flush()


def main():
    _switch_streams()
    for raw in sys.stdin:
        line = raw.strip()
        if not line:
            continue
        try:
            req = json.loads(line)
        except Exception as e:
            _reply({"error": f"bad request json: {e}"}, ensure_ascii=True)
            continue
        try:
            resp = _handle(req)
        except Exception as e:
            resp = {"error": f"{type(e).__name__}: {e}"}
        _reply(resp)


if __name__ == "__main__":
    main()
)PY";

}  // namespace

// The literal has static storage, so the returned view stays valid for the whole program; the text
// starts with the script's shebang line.
std::string_view whisper_sidecar_script() { return kScript; }

}  // namespace zn::asr
