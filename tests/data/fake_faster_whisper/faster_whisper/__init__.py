# A stand-in for the faster_whisper package in tests: no model, fixed
# segments, and every construction and transcription recorded as one JSON
# line in the file named by FAKE_WHISPER_LOG.
import json
import os


def _record(entry):
    path = os.environ.get("FAKE_WHISPER_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False, sort_keys=True) + "\n")


class Word:
    def __init__(self, word, start, end):
        self.word = word
        self.start = start
        self.end = end
        self.probability = 0.9


class Segment:
    def __init__(self, text, start, end, words):
        self.text = text
        self.start = start
        self.end = end
        self.words = words


class WhisperModel:
    def __init__(self, model_size_or_path, device="auto", compute_type="default", **kwargs):
        if "broken" in model_size_or_path:
            raise RuntimeError("cannot load " + model_size_or_path)
        _record({"event": "load", "model": model_size_or_path, "device": device, "compute_type": compute_type})
        self.model = model_size_or_path

    def transcribe(self, audio, **kwargs):
        _record({"event": "transcribe", "model": self.model, "audio": audio, "settings": kwargs})
        if "boom" in os.path.basename(audio):
            raise ValueError("cannot decode 音频")

        def segments():
            yield Segment(" 你好 世界", 0, 1.5, [Word(" 你好", 0, 0.5), Word("世界 ", 0.5, 1.25), Word(None, 1.25, 1.5)])
            yield Segment("  没有词 ", 2, 3.5, None)

        return segments(), {"language": kwargs.get("language")}
