// The page (out/web) in Firefox as a person would use it: the start-up question clicked No,
// frames drawn, the song's first frames as xmrender renders them, F1 for the 512x384 window
// (the fallback question answered where full screen is refused), held Escape to end it, and
// no console error on the way. Driven over WebDriver BiDi by puppeteer-core.
// With the word silent in place of the reference, Firefox has no sound device: the demo draws
// on and the page says why there is no sound.
//   node page_test.mjs URL FIREFOX REFERENCE.wav|silent OUT_DIR
// Prints one line per check and closes with "firefox run: N passed, N failed"; exit 1 on
// any failure.
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [url, firefox, referenceWav, outDir] = process.argv.slice(2);
const HASH_FRAMES = 524288; // more than two lengths of the two-second ring
const SLOW = 180000; // ms; the machine may be busy with other builds

// FNV-1a over the first frames of a WAV file's data chunk, as the page hashes what it plays.
function referenceHash(file, frames) {
  const riff = fs.readFileSync(file);
  for (let at = 12; at + 8 <= riff.length;) {
    const size = riff.readUInt32LE(at + 4);
    if (riff.toString('latin1', at, at + 4) == 'data') {
      const data = riff.subarray(at + 8, at + 8 + Math.min(size, frames * 4));
      if (data.length < frames * 4) throw new Error(`${file} is shorter than ${frames} frames`);
      let h = 2166136261;
      for (const byte of data) h = Math.imul(h ^ byte, 16777619) >>> 0;
      return h;
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file} has no data chunk`);
}

const hex = (n) => '0x' + n.toString(16).padStart(8, '0');
const state = (page) => page.evaluate(() => window.quilloState || null);

async function waitFor(page, what, condition, limit = SLOW) {
  const deadline = Date.now() + limit;
  let current = null;
  while (Date.now() < deadline) {
    current = await state(page);
    if (current && condition(current)) return current;
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error(`waited ${limit / 1000} s for ${what}; the page's state: ${JSON.stringify(current)}`);
}

// The page reloads once under its service worker; a wait that the reload cuts short is
// tried again on the new page.
async function waitForQuestion(page) {
  const deadline = Date.now() + SLOW;
  for (;;) {
    try {
      return await page.waitForSelector('#quillo-no',
                                        {visible: true, timeout: Math.max(1000, deadline - Date.now())});
    } catch (error) {
      if (Date.now() >= deadline) throw error;
      await new Promise((done) => setTimeout(done, 200));
    }
  }
}

let passed = 0;
let failed = 0;
async function check(name, run) {
  const started = Date.now();
  try {
    await run();
    ++passed;
    console.log(`PASS ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    return true;
  } catch (error) {
    ++failed;
    console.log(error.stack || String(error));
    console.log(`FAIL ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    return false;
  }
}

const browser = await puppeteer.launch({
  browser: 'firefox',
  executablePath: firefox,
  headless: false, // headless Firefox gets no WebGL here; Xvfb gives it a window
  protocolTimeout: SLOW,
});
const errors = [];
try {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() == 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.setViewport({width: 900, height: 700});

  if (referenceWav == 'silent') {
    await check('no sound device: the demo draws on, a line says so', async () => {
      await page.goto(url);
      const no = await waitForQuestion(page);
      await no.click();
      const first = await waitFor(page, '10 frames', (s) => s.frame >= 10);
      await page.waitForFunction(
        () => /sound/.test(document.getElementById('quillo-note').textContent),
        {polling: 100, timeout: 10000});
      const later = await waitFor(page, 'more frames', (s) => s.frame >= first.frame + 10);
      const text = await page.$eval('#quillo-note', (n) => (n.hidden ? '' : n.textContent));
      console.log(`  the note: ${JSON.stringify(text)}; sound frames ${later.audioFrames}`);
      if (later.audioFrames) throw new Error('sound frames counted without a device');
    });
  }

  const ok = referenceWav != 'silent' && await check('No clicked: frames advance', async () => {
    await page.goto(url + `?hashFrames=${HASH_FRAMES}`);
    const no = await waitForQuestion(page);
    await no.click();
    const first = await waitFor(page, '10 frames', (s) => s.frame >= 10);
    await new Promise((done) => setTimeout(done, 3000));
    const later = await state(page);
    const fps = (later.frame - first.frame) / 3;
    console.log(`  ${later.width}x${later.height}: ${fps.toFixed(1)} fps over 3 s ` +
                `(the page's own mean ${later.msPerFrame.toFixed(1)} ms per frame)`);
    if (later.width != 640 || later.height != 480) throw new Error(`canvas ${later.width}x${later.height}`);
    if (later.frame < first.frame + 10) throw new Error(`only ${later.frame - first.frame} frames in 3 s`);
  });

  if (ok) {
    await check('the sound is xmrender\'s, bit for bit', async () => {
      const expected = referenceHash(referenceWav, HASH_FRAMES);
      const done = await waitFor(page, 'the hash', (s) => s.audioHash !== null);
      console.log(`  hash of the first ${HASH_FRAMES} frames ${hex(done.audioHash)}, ` +
                  `xmrender's ${hex(expected)} (rate ${done.audioRate})`);
      if (done.audioHash !== expected) throw new Error('the page played other samples than xmrender');
      const text = await page.$eval('#quillo-note', (n) => (n.hidden ? '' : n.textContent));
      if (text) throw new Error(`the note says ${JSON.stringify(text)}`);
    });

    await check('F1 gives 512x384, held Escape ends it', async () => {
      await page.keyboard.down('F1');
      await new Promise((done) => setTimeout(done, 300));
      await page.keyboard.up('F1');
      // Full screen is refused without a window manager; the demo asks whether to use a window.
      const deadline = Date.now() + 20000;
      while (Date.now() < deadline && (await state(page)).width != 512) {
        const yes = await page.$('#quillo-yes');
        if (yes) await yes.click();
        await new Promise((done) => setTimeout(done, 200));
      }
      const after = await waitFor(page, 'a 512x384 canvas', (s) => s.width == 512 && s.height == 384, 10000);
      await waitFor(page, 'frames on the new canvas', (s) => s.frame >= after.frame + 10);
      await page.screenshot({path: path.join(outDir, 'web-firefox-512.png')});
      // In full screen Escape is the browser's own key: it leaves full screen, and the page
      // never sees it. The next one reaches the demo.
      const full = await page.evaluate(() => !!document.fullscreenElement);
      console.log(`  512x384 ${full ? 'in full screen' : 'in a window'}`);
      if (full) {
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => !document.fullscreenElement, {polling: 100, timeout: 10000});
      }
      await page.keyboard.down('Escape');
      let ended;
      try {
        ended = await waitFor(page, 'the demo\'s end', (s) => !s.running, 10000);
      } finally {
        await page.keyboard.up('Escape');
      }
      await new Promise((done) => setTimeout(done, 2000));
      const later = await state(page);
      console.log(`  ended at frame ${ended.frame}, sound frame ${ended.audioFrames}`);
      if (later.frame != ended.frame) throw new Error('frames drawn after Escape');
      if (later.audioFrames != ended.audioFrames) throw new Error('sound played after Escape');
    });
  }

  await check('no console error', async () => {
    if (errors.length) throw new Error(`console errors: ${JSON.stringify(errors)}`);
  });
} finally {
  await browser.close();
}
console.log(`firefox run: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
