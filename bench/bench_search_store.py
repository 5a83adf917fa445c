#!/usr/bin/env python3
"""Writes a store of generated notes for the search benchmark.

Usage: bench_search_store.py STORE [NOTES] [KIB_PER_NOTE]

Notes look like captured pages: the info block, a head with styles, nested blocks with links and
images, and paragraphs of words with the skewed frequencies of real text. The words the benchmark
looks for stand only in the text, never in markup, so every tool finds the same notes:
  "xylophonic" in 3 notes, "research" in every note (early on),
  "orchard" in about a third, "harvest" in half, "drought" in a fifth.
"""
import os
import random
import sys

store = sys.argv[1]
notes = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
kib = int(sys.argv[3]) if len(sys.argv) > 3 else 30
folders = 50

rng = random.Random(20240611)
syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "ban", "der", "fil", "gor", "hum", "jis",
             "pel", "qua", "ren", "sor", "tam", "wen", "xe", "yul", "zor", "pli", "stra", "cho"]
vocabulary = ["the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "with", "on", "was"]
while len(vocabulary) < 6000:
    word = "".join(rng.choice(syllables) for _ in range(rng.randint(1, 4)))
    if word not in vocabulary and word not in ("orchard", "harvest", "drought", "research", "xylophonic"):
        vocabulary.append(word)
weights = [1.0 / (rank + 1) for rank in range(len(vocabulary))]  # Zipf

rare_notes = set(rng.sample(range(notes), 3))


def sentence():
    words = rng.choices(vocabulary, weights, k=rng.randint(8, 20))
    words[0] = words[0].capitalize()
    return " ".join(words) + "."


def paragraph(extra):
    sentences = [sentence() for _ in range(rng.randint(3, 7))]
    text = " ".join(sentences)
    for word in extra:
        cut = rng.randrange(len(text))
        cut = text.find(" ", cut)
        if cut < 0:
            cut = len(text)
        text = text[:cut] + " " + word + text[cut:]
    # Some markup inside the text, as pages have it.
    parts = text.split(" ")
    for _ in range(3):
        i = rng.randrange(len(parts))
        if parts[i] not in ("orchard", "Orchard", "harvest", "Harvest", "drought", "research", "xylophonic"):
            parts[i] = rng.choice(["<b>%s</b>", "<i>%s</i>", "<a href=\"https://example.org/%s.html\">%s</a>",
                                   "%s&nbsp;", "%s &amp;"]).replace("%s", parts[i])
    return "<p class=\"body-text\" style=\"margin:0 0 1em 0\">" + "\n".join(
        " ".join(parts[i:i + 12]) for i in range(0, len(parts), 12)) + "</p>\n"


# Notes are put together from a pool of paragraphs, so 150 MB are written in seconds.
pool = [paragraph([]) for _ in range(3000)]
captions = [sentence() for _ in range(500)]


def note(index):
    special = []
    if rng.random() < 0.33:
        special.append(rng.choice(["orchard", "Orchard"]))
    if rng.random() < 0.5:
        special.append(rng.choice(["harvest", "Harvest"]))
    if rng.random() < 0.2:
        special.append("drought")
    if index in rare_notes:
        special.append("xylophonic")
    head = ("<!-- WARNING: Do not modify the note information block below -->\r\n<!--NOTEXMLINFOBEGIN\r\n"
            "<NOTE><ORIGINAL_TITLE>Page %d</ORIGINAL_TITLE><ORIGINAL_URL>https://example.org/page/%d</ORIGINAL_URL>"
            "<TITLE>Note %d</TITLE><DATE>01/02/2024</DATE><TIME>10:00:00</TIME><COMMENTS></COMMENTS></NOTE>\r\n"
            "NOTEXMLINFOEND-->\r\n<html><head><meta charset=\"utf-8\"><title>Note %d</title>\n"
            "<style>body{font-family:sans-serif} .nav a{color:#336} .body-text{line-height:1.4}</style>\n"
            "</head><body>\n<div class=\"nav\"><a href=\"/\">Home</a> | <a href=\"/archive\">Archive</a></div>\n"
            % (index, index, index, index))
    body = [head, "<div class=\"content\"><h1>On research, note %d</h1>\n" % index]
    size = len(head)
    target = kib * 1024
    pending = list(special)
    while size < target:
        if rng.random() < 0.15:
            chunk = ("<div class=\"figure\"><img src=\"Note%d.files/img%d.png\" width=\"320\" height=\"200\" "
                     "alt=\"\"><span class=\"caption\">%s</span></div>\n" % (index, size, rng.choice(captions)))
        elif pending and rng.random() < 0.12:
            # The words sought lie anywhere in the page, the excluded one often late.
            chunk = paragraph([pending.pop(rng.randrange(len(pending)))])
        else:
            chunk = rng.choice(pool)
        body.append(chunk)
        size += len(chunk)
    body.append(paragraph(pending))
    body.append("</div></body></html>\n")
    return "".join(body)


for index in range(notes):
    folder = os.path.join(store, "Folder %02d" % (index % folders))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Note %04d.html" % index), "w", encoding="utf-8") as f:
        f.write(note(index))
