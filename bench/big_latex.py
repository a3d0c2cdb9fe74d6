"""The large LaTeX project of the reader benchmarks: the r-cran-zoo
vignettes' Sweave sources with their R code chunks and \\Sexpr{} removed,
their document bodies repeated to about 3.9 MB in one article."""
import os

VIGNETTES = ('zoo', 'zoo-faq', 'zoo-read', 'zoo-design', 'zoo-quickref')
SIZE = 3_900_000


def body(path):
    text = open(path, encoding='utf-8', errors='replace').read()
    out, chunk = [], False
    for line in text.split('\n'):
        if not chunk and line.startswith('<<') and line.rstrip().endswith('>>='):
            chunk = True
        elif chunk and line.startswith('@'):
            chunk = False
        elif not chunk:
            out.append(line)
    text = '\n'.join(out)
    # \Sexpr{...} holds R code (its "$" would open mathematics): drop it.
    while (k := text.find('\\Sexpr{')) >= 0:
        depth, e = 0, k + 6
        while e < len(text):
            depth += {'{': 1, '}': -1}.get(text[e], 0)
            e += 1
            if depth == 0:
                break
        text = text[:k] + text[e:]
    start = text.find('\\begin{document}')
    end = text.find('\\end{document}')
    return text[start + len('\\begin{document}'):end if end >= 0 else len(text)]


def document(parts):
    return '\\documentclass{article}\n\\begin{document}\n' + '\n\n'.join(parts) + '\n\\end{document}\n'


def write(zoo, folder):
    """Writes folder/big.tex; returns its path and the bodies it joins."""
    bodies = [body(os.path.join(zoo, n + '.Rnw')) for n in VIGNETTES]
    parts, size = [], 0
    while size < SIZE:
        for b in bodies:
            if size + len(b) >= SIZE:
                break
            parts.append(b)
            size += len(b)
        else:
            continue
        break
    big = os.path.join(folder, 'big.tex')
    with open(big, 'w', encoding='utf-8') as f:
        f.write(document(parts))
    return big, parts
