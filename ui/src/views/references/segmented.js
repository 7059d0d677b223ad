// Two-button segmented controls: the selected button is the group's one tab stop and follows
// clicks; Right/Down and Left/Up move (wrapping), Home and End jump, and a move clicks the
// button, which applies it, and focuses it.
export function wireSegmented(group) {
  const buttons = () => [...group.querySelectorAll('button')];
  const select = (button) => {
    for (const b of buttons()) b.tabIndex = b === button ? 0 : -1;
  };
  group.addEventListener('click', (event) => {
    const button = event.target instanceof Element ? event.target.closest('button') : null;
    if (button && group.contains(button)) select(button);
  });
  group.addEventListener('keydown', (event) => {
    const all = buttons();
    const at = all.indexOf(document.activeElement);
    if (at < 0) return;
    let next = null;
    if (event.key === 'ArrowRight' || event.key === 'ArrowDown') next = (at + 1) % all.length;
    else if (event.key === 'ArrowLeft' || event.key === 'ArrowUp') next = (at - 1 + all.length) % all.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = all.length - 1;
    if (next === null) return;
    event.preventDefault();
    all[next].click();
    all[next].focus();
  });
}
