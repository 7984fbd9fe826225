/** Whether the key is an Escape that no other handler took; it is then taken, so that the
 * handlers heard after this one (the designer's keys) leave it alone. */
export function takeEscape(event: KeyboardEvent): boolean {
  if (event.key !== "Escape" || event.defaultPrevented) return false;
  event.preventDefault();
  return true;
}
