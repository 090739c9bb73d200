// A colour typed as text: six hexadecimal digits, with or without the "#",
// blanks around ignored. Answers "#RRGGBB" (upper case, as the stored colours
// are written), or null when the text is no such colour.
export function hexColor(text) {
  const m = /^#?([0-9a-f]{6})$/i.exec(String(text ?? '').trim());
  return m ? `#${m[1].toUpperCase()}` : null;
}
