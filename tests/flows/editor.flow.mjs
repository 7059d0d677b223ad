// The standard editor with the real core, at an office laptop's window: the Test tab's
// verdict follows the standard when a template replaces it, the tab is as tall as what it
// shows, and the template select offers a template as soon as it opens.
import assert from 'node:assert/strict';
import { at960, assertNothingCut, inEachTheme } from './layout.mjs';

async function openEditor(app) {
  await app.closeWelcome();
  await at960(app);
  await app.click('#rc-standard-edit');
  await app.waitFor(() => !document.getElementById('config-step-2').hidden && document.querySelector('#fields .rs-field'),
    { what: 'the standard editor' });
  if (!(await app.exec(() => document.getElementById('rs-details').open))) await app.click('#rs-details summary');
}

async function openTemplates(app) {
  await app.click('#rs-new');
  await app.click('#sf-tab-template');
  await app.waitFor(() => !document.getElementById('sf-panel-template').hidden, { what: 'the template panel' });
}

// Runs in the page: whether the verdict box shows `want` ({ look, proposed } as JSON, or null
// for no verdict).
const verdictIs = (want) => {
  const box = document.getElementById('rs-test-out');
  const got = box.hidden ? null : { look: box.dataset.look, proposed: box.querySelector('.name-new')?.textContent ?? null };
  return JSON.stringify(got) === want;
};

export default [{
  name: 'a tested name is judged again when a template replaces the standard; the Test tab is as tall as what it shows',
  async run(open) {
    const app = await open();
    try {
      await openEditor(app);
      const store = await app.invoke('list_rulesets', {});
      const active = store.rulesets.find((r) => r.name === store.active);
      const [template] = await app.invoke('list_templates', {});
      const name = 'A-101.dwg';
      const judged = async (ruleset) => {
        const check = await app.invoke('evaluate_name', { ruleset, name });
        return { look: check.status, proposed: check.status === 'fix' ? check.new_name : null };
      };
      const before = await judged(active);
      const after = await judged(template);
      assert.notEqual(before.look, after.look, 'the fixture: the two standards judge the name apart');

      await app.click('#rs-tab-test');
      await app.type('#rs-test-input', name);
      await app.press('Enter');
      await app.waitFor(verdictIs, { args: [JSON.stringify(before)], what: 'the verdict against the standard in use' });

      await openTemplates(app);
      await app.choose('#sf-template', template.name);
      await app.click('#sf-template-use');
      await app.waitFor((n) => document.getElementById('rs-name').value === n, { args: [template.name], what: 'the template painted' });
      assert.equal(await app.exec(() => document.getElementById('rs-tab-test').getAttribute('aria-selected')), 'true', 'the Test tab stays open');
      await app.waitFor(verdictIs, { args: [JSON.stringify(after)], timeout: 10000, what: `the verdict against the template (${JSON.stringify(after)})` });

      // The tab takes the room of its label, input and verdict, with no blank beside them: the
      // other tabs' rows neither stretch it nor stand hidden around it.
      await inEachTheme(app, async (theme) => {
        const fit = await app.exec(() => {
          const shown = [...document.getElementById('rs-panel-test').children]
            .filter((n) => n.getClientRects().length > 0).map((n) => n.getBoundingClientRect());
          const content = Math.max(...shown.map((b) => b.bottom)) - Math.min(...shown.map((b) => b.top));
          const room = document.querySelector('.rs-save-row').getBoundingClientRect().top
            - document.querySelector('.rs-tabs').getBoundingClientRect().bottom;
          return { room: Math.round(room), content: Math.round(content) };
        });
        assert.ok(fit.room <= fit.content + 40, `${theme}: the Test tab takes ${fit.room} px for ${fit.content} px of content`);
        await assertNothingCut(app, '#config-overlay', 'the Test tab');
        await app.exec(() => document.getElementById('rs-test-out').scrollIntoView({ block: 'nearest' }));
        await app.screenshot(`editor-test-tab-960-${theme}`);
      });
    } finally {
      await app.close();
    }
  },
}, {
  name: 'the template select opens on the first template, and Use template loads it at once',
  async run(open) {
    const app = await open();
    try {
      await openEditor(app);
      const [first] = await app.invoke('list_templates', {});
      await openTemplates(app);
      const shown = await app.exec(() => {
        const select = document.getElementById('sf-template');
        return { value: select.value, text: select.selectedIndex >= 0 ? select.options[select.selectedIndex].textContent : '' };
      });
      assert.deepEqual(shown, { value: first.name, text: first.name });
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#config-overlay', 'the New menu');
        await app.screenshot(`editor-new-menu-960-${theme}`);
      });
      await app.click('#sf-template-use');
      await app.waitFor((n) => document.getElementById('rs-name').value === n, { args: [first.name], what: 'the first template painted' });
      await app.expectText('#rs-msg', 'Loaded a template — rename it, tweak the fields, then Save. Nothing is renamed until you scan and approve.');
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#config-overlay', 'the standard editor');
        await app.screenshot(`editor-template-960-${theme}`);
      });
    } finally {
      await app.close();
    }
  },
}];
