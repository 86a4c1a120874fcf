// The page's side of the browser backend (linked with --js-library): canvases, overlays for
// message boxes, full screen, the waits that hand the thread back to the browser (ASYNCIFY),
// Web Audio, and window.quilloState, which tests and kiosks read. Everything here runs on
// the page's own thread.

mergeInto(LibraryManager.library, {
  $Quillo__deps: ['$handleException'],
  $Quillo__postset: 'Quillo.start();',
  $Quillo: {
    resume: null, // the pending wait's wake-up, while the program is parked in the browser
    waiting: false, // a wait has begun and has not ended
    waitingForFrame: false, // ... and it is a frame wait
    result: null, // the result of a wait that ended between two of its slices
    timer: 0, // ends a wait with a time limit
    sliced: false, // the program is parked in a slice of a wait
    sliceTimer: 0, // ends that slice
    // The page's one AudioContext, kept for its whole life: browsers let a context start
    // only after a gesture, and one that has started may be resumed later without one (F1
    // closes the device and opens another). Made at the rate the demo's song opens its
    // device with; a device at another rate gets a context of its own.
    context: null,
    contextRate: 44100,
    node: null, // the open device's script processor
    soundCheck: 0,
    audioBase: 0, // frames played by devices already closed
    lastFrameTime: 0,
    frameTimeSum: 0,
    frameIntervals: 0,

    start: function() {
      if (typeof window == 'undefined') return;
      window.quilloState = {
        frame: 0, running: true, width: 0, height: 0, audioRate: 0, audioFrames: 0,
        msPerFrame: 0, audioHash: null,
      };
      // A hidden tab ends a frame wait (no more animation frames come) and the next frame
      // interval does not count the time away. Other waits go on: a question stays open.
      document.addEventListener('visibilitychange', function() {
        Quillo.lastFrameTime = 0;
        if (document.hidden && Quillo.waitingForFrame) Quillo.finishWait(0);
      });
      // Sound that could not start (no gesture yet) starts at the next one.
      ['pointerdown', 'touchend', 'keydown'].forEach(function(type) {
        window.addEventListener(type, function() { Quillo.wakeAudio(false); }, true);
      });
      addOnExit(Quillo.ended);
    },

    // A line in the page's note (index.html), or its removal.
    note: function(text, shown) {
      if (Module['quilloNote']) Module['quilloNote'](text, shown);
    },

    // Ends the current wait with value. Between two slices of the wait the value is kept
    // for the next slice to return.
    finishWait: function(value) {
      if (!Quillo.waiting) return;
      Quillo.waiting = false;
      Quillo.waitingForFrame = false;
      clearTimeout(Quillo.timer);
      Quillo.timer = 0;
      if (Quillo.resume) Quillo.wakeWith(value);
      else Quillo.result = value;
    },

    // Ends the current slice of a wait, if the program is parked in one (-1, WAIT_SLICE_OVER).
    endSlice: function() {
      if (Quillo.sliced) Quillo.wakeWith(-1);
    },

    // The program resumes from a microtask, after the event handler that got here has
    // returned: never with compiled code on the stack.
    wakeWith: function(value) {
      var resume = Quillo.resume;
      Quillo.resume = null;
      Quillo.sliced = false;
      clearTimeout(Quillo.sliceTimer);
      Quillo.sliceTimer = 0;
      // The program's exit ends its run by throwing; that is no error to report.
      Promise.resolve().then(function() {
        try {
          resume(value);
        } catch (e) {
          handleException(e);
        }
      });
    },

    // Hands the thread to the browser until finishWait, or milliseconds (when >= 0). begin
    // starts the wait; a call that continues a wait after a slice (slice >= 0: at most that
    // long) does not start it again.
    wait: function(milliseconds, begin, slice) {
      return Asyncify.handleSleep(function(wakeUp) {
        if (Quillo.result !== null) {
          var value = Quillo.result;
          Quillo.result = null;
          wakeUp(value); // ended while the program was away: no need to park
          return;
        }
        Quillo.resume = wakeUp;
        if (slice >= 0) {
          Quillo.sliced = true;
          Quillo.sliceTimer = setTimeout(Quillo.endSlice, slice);
        }
        if (Quillo.waiting) return;
        Quillo.waiting = true;
        if (milliseconds >= 0) {
          Quillo.timer = setTimeout(function() { Quillo.finishWait(0); }, milliseconds);
        }
        if (begin) begin();
      });
    },

    // Windows-1252 bytes at ptr (NUL-terminated) as a string. The heap is shared memory,
    // which TextDecoder does not read directly.
    decode: function(ptr) {
      var end = ptr;
      while (HEAPU8[end]) ++end;
      return new TextDecoder('windows-1252').decode(HEAPU8.slice(ptr, end));
    },

    option: function(name) {
      return new URLSearchParams(window.location.search).get(name);
    },

    screen: function() {
      return document.getElementById('quillo-screen');
    },

    soundMissing: 'The sound could not start: this browser has no sound device to play on. ' +
                  'The demo runs on, silent.',

    // The page's context at rate; made (suspended until a gesture) when there is none.
    audioContext: function(rate) {
      var ctx = Quillo.context;
      if (ctx && ctx.sampleRate == rate) return ctx;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return null;
      var made;
      try {
        made = new Context({sampleRate: rate});
      } catch (e) {
        return null;
      }
      if (ctx) ctx.close().catch(function() {});
      Quillo.context = made;
      made.onstatechange = function() {
        if (made.state == 'running') Quillo.note(Quillo.soundMissing, false);
      };
      return made;
    },

    // A click, a tap or a key: the gesture browsers want before a page may play sound. An
    // answer to a box makes the context if there is none yet, before the answer can spend
    // the gesture on something else (Yes asks for full screen); other gestures resume it
    // while a device plays. A context that still does not run 2 s later has nowhere to
    // play: the page says so.
    wakeAudio: function(answering) {
      var ctx = answering ? Quillo.audioContext(Quillo.context ? Quillo.context.sampleRate :
                                                                 Quillo.contextRate) :
                            Quillo.context;
      if (!ctx || ctx.state == 'running' || ctx.state == 'closed') return;
      if (!answering && !Quillo.node) return;
      ctx.resume().catch(function() {});
      clearTimeout(Quillo.soundCheck);
      Quillo.soundCheck = setTimeout(function() {
        if (Quillo.context === ctx && ctx.state != 'running' && window.quilloState.running) {
          Quillo.note(Quillo.soundMissing, true);
        }
      }, 2000);
    },

    // The device is let go; the context is only suspended, to be resumed by the next one.
    closeAudio: function() {
      var node = Quillo.node;
      if (!node) return;
      Quillo.node = null;
      node.onaudioprocess = null;
      node.disconnect();
      if (Quillo.context.state == 'running') Quillo.context.suspend().catch(function() {});
      Quillo.audioBase = window.quilloState.audioFrames;
    },

    // The program has ended (Escape): no sound, and the page says so instead of going blank.
    ended: function() {
      Quillo.closeAudio();
      window.quilloState.running = false;
      var note = document.getElementById('quillo-ended');
      if (note) note.hidden = false;
    },

    showBox: function(text, caption, yesNo, icon) {
      var layer = document.getElementById('quillo-overlay');
      var box = document.createElement('div');
      box.className = 'quillo-box';
      box.setAttribute('role', 'dialog');
      var kinds = {16: 'stop', 32: 'question', 48: 'exclamation', 64: 'information'};
      box.dataset.icon = kinds[icon] || 'none';
      var title = document.createElement('div');
      title.className = 'quillo-caption';
      title.textContent = caption;
      var message = document.createElement('p');
      message.textContent = text;
      var buttons = document.createElement('div');
      buttons.className = 'quillo-buttons';
      box.append(title, message, buttons);
      // As the desktop boxes: Return takes the first button, Escape the last.
      var answers = yesNo ? [['Yes', 6], ['No', 7]] : [['OK', 1]];
      var answer = function(value) {
        Quillo.wakeAudio(true);
        document.removeEventListener('keydown', onKey, true);
        layer.removeChild(box);
        layer.hidden = !layer.firstChild;
        Quillo.finishWait(value);
      };
      var onKey = function(event) {
        if (event.key == 'Escape') answer(answers[answers.length - 1][1]);
        else if (event.key == 'Enter') answer(answers[0][1]);
        else return;
        event.preventDefault();
        event.stopImmediatePropagation();
      };
      answers.forEach(function(pair) {
        var button = document.createElement('button');
        button.id = 'quillo-' + pair[0].toLowerCase();
        button.textContent = pair[0];
        button.addEventListener('click', function() { answer(pair[1]); });
        buttons.appendChild(button);
      });
      document.addEventListener('keydown', onKey, true);
      layer.appendChild(box);
      layer.hidden = false;
      buttons.firstChild.focus();
    },
  },

  quilloCanvasCreate__deps: ['$Quillo'],
  quilloCanvasCreate: function(id, width, height) {
    var screen = Quillo.screen();
    if (!screen) return false;
    var canvas = document.createElement('canvas');
    canvas.id = 'quillo-canvas-' + id;
    canvas.width = width;
    canvas.height = height;
    canvas.hidden = true;
    screen.appendChild(canvas);
    window.quilloState.width = width;
    window.quilloState.height = height;
    return true;
  },

  quilloCanvasShow: function(id) {
    var canvas = document.getElementById('quillo-canvas-' + id);
    if (canvas) canvas.hidden = false;
  },

  quilloCanvasRemove: function(id) {
    var canvas = document.getElementById('quillo-canvas-' + id);
    if (canvas) canvas.remove();
  },

  quilloSetTitle__deps: ['$Quillo'],
  quilloSetTitle: function(text) {
    document.title = Quillo.decode(text);
  },

  quilloSetCursorVisible__deps: ['$Quillo'],
  quilloSetCursorVisible: function(visible) {
    var screen = Quillo.screen();
    if (screen) screen.style.cursor = visible ? '' : 'none';
  },

  // Browsers grant full screen only just after a click or a key (the answer to the
  // start-up question); asked without one, they refuse, and so does this.
  quilloEnterFullscreen__deps: ['$Quillo'],
  quilloEnterFullscreen: function() {
    var screen = Quillo.screen();
    if (!screen || !document.fullscreenEnabled || !screen.requestFullscreen) return false;
    if (navigator.userActivation && !navigator.userActivation.isActive) return false;
    screen.requestFullscreen().catch(function() {});
    return true;
  },

  quilloLeaveFullscreen: function() {
    if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
  },

  quilloWaitFrame__deps: ['$Quillo'],
  quilloWaitFrame: function(slice) {
    return Quillo.wait(-1, function() {
      Quillo.waitingForFrame = true;
      if (document.hidden) Quillo.finishWait(0);
      else requestAnimationFrame(function() { Quillo.finishWait(0); });
    }, slice);
  },

  quilloWaitEvent__deps: ['$Quillo'],
  quilloWaitEvent: function(milliseconds, slice) {
    return Quillo.wait(milliseconds, null, slice);
  },

  quilloWake__deps: ['$Quillo'],
  quilloWake: function() {
    Quillo.finishWait(0);
  },

  quilloAskBox__deps: ['$Quillo'],
  quilloAskBox: function(text, caption, yesNo, icon, slice) {
    return Quillo.wait(-1, function() {
      Quillo.showBox(Quillo.decode(text), Quillo.decode(caption), yesNo, icon);
    }, slice);
  },

  quilloNumberOption__deps: ['$Quillo'],
  quilloNumberOption: function(name, fallback) {
    var value = parseInt(Quillo.option(UTF8ToString(name)), 10);
    return isNaN(value) ? fallback : value;
  },

  quilloAnswerOption__deps: ['$Quillo'],
  quilloAnswerOption: function() {
    var answer = Quillo.option('answer');
    return answer == 'yes' ? 1 : answer == 'no' ? 0 : -1;
  },

  quilloFrameDrawn__deps: ['$Quillo'],
  quilloFrameDrawn: function(frame) {
    var now = performance.now();
    if (Quillo.lastFrameTime) {
      Quillo.frameTimeSum += now - Quillo.lastFrameTime;
      ++Quillo.frameIntervals;
      window.quilloState.msPerFrame = Quillo.frameTimeSum / Quillo.frameIntervals;
    }
    Quillo.lastFrameTime = now;
    window.quilloState.frame = frame;
  },

  quilloAudioOpen__deps: ['$Quillo'],
  quilloAudioOpen: function(device, rate, frames) {
    Quillo.closeAudio();
    var ctx = Quillo.audioContext(rate);
    if (!ctx) {
      Quillo.note('This browser has no Web Audio: the demo runs on without sound.', true);
      return false;
    }
    var node = ctx.createScriptProcessor(frames, 0, 2);
    node.onaudioprocess = function(event) {
      // The threadless build's sound fiber runs between the slices of the program's waits;
      // a pull ends the current one, so it runs at least this often even where a hidden
      // tab's timers are held back.
      Quillo.endSlice();
      var out = event.outputBuffer;
      var n = out.length;
      var left = out.getChannelData(0);
      var right = out.getChannelData(1);
      var at = Quillo.node === node && !ABORT ?
        Module['_quilloAudioPull'](device, n) >> 2 : 0;
      if (!at) {
        left.fill(0);
        right.fill(0);
        return;
      }
      left.set(HEAPF32.subarray(at, at + n));
      right.set(HEAPF32.subarray(at + n, at + 2 * n));
    };
    node.connect(ctx.destination);
    Quillo.node = node;
    window.quilloState.audioRate = ctx.sampleRate;
    return true;
  },

  quilloAudioStart__deps: ['$Quillo'],
  quilloAudioStart: function() {
    var ctx = Quillo.context;
    if (ctx && ctx.state != 'running') ctx.resume().catch(function() {});
  },

  quilloAudioClose__deps: ['$Quillo'],
  quilloAudioClose: function() {
    Quillo.closeAudio();
  },

  // emscripten_fiber_swap keeps the runtime alive from the unwinding of the side it leaves
  // to the rewinding of the side it enters. A fiber's first entry is no rewinding, so the
  // count would stay raised by one for good, and exit would then skip the exit handlers and
  // the end of the page.
  quilloFiberEntered__deps: ['$runtimeKeepalivePop'],
  quilloFiberEntered: function() {
    runtimeKeepalivePop();
  },

  quilloAudioPublish: function(framesPlayed, hashReady, hash) {
    window.quilloState.audioFrames = Quillo.audioBase + framesPlayed;
    if (hashReady && window.quilloState.audioHash === null) {
      window.quilloState.audioHash = hash >>> 0;
    }
  },
  quilloAudioPublish__deps: ['$Quillo'],
});
