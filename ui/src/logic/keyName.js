// The name of a pressed key as the page's rules read it. WebKitGTK names
// Shift+Tab (X's ISO_Left_Tab) "Unidentified"; its key code is still Tab's.
export function keyName(event) {
  return event.key === 'Unidentified' && event.keyCode === 9 ? 'Tab' : event.key;
}
