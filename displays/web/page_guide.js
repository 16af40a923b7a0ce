// SPDX-License-Identifier: MIT
// The guide beside the console (included in ORBFINE.js and ORBWIDE.js
// before page.js), for readers who do not read the console's Japanese:
// what each question asks and what it takes, and what the messages say.
// The console's own texts stay as they are; the guide is shown on request
// (the Guide button, which says whether it is open), remembered in the
// browser's storage, and written in the reader's language where the
// browser names one it has (English otherwise).
'use strict';

var OrbitGuide = (function() {
  var STORED = 'orbit-guide-shown';

  // Each text: [what the console shows, what it means]. The console's
  // texts are the program's own, character for character.
  var GUIDES = {
    en: {
      button: 'Guide',
      heading: 'What the console asks',
      intro: 'Type each answer and press Enter. CTRL+C (Break on the key row) at any question ends the run.',
      questions: [
        ['実行します (y/n)? ', 'Run? n ends the program; any other answer goes on.'],
        ['Stop by How minites 1~10 ? ',
         'Every how many minutes of wall-clock time to be asked whether to stop: a number from 1 to 10 ' +
         '(rounded to a whole number, halves up); any other is asked again.'],
        ['運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。? ',
         'The launch: the angle of the body\'s motion, in degrees (360 a turn); 0 is the planet\'s ' +
         'direction of revolution.'],
        ['運動ベクトルの速さ。地球の速度を１。? ', 'Its speed, the Earth\'s speed being 1.'],
        ['太陽からの距離。地球の軌道半径が１。。? ',
         'Its distance from the Sun, the radius of the Earth\'s orbit being 1. 0, 1, 1 gives an ' +
         'Earth-like orbit.'],
        ['Are you want to stop now(y/n)?? ', 'Stop now? y ends the run; any other answer goes on.'],
      ],
      messagesHeading: 'Messages',
      messages: [
        ['再入力してください', 'Enter it again: the answer is not a number.'],
        ['*Break*', 'CTRL+C ended the run.'],
        ['何かキーを押してください', 'Press any key.'],
        ['引数が許される範囲ではありません(ERR=5)', 'Error 5: a value out of its range (an angle too large).'],
        ['計算結果がオーバーフローしました(ERR=6)', 'Error 6: a result too large for the numbers (the orbit ran away).'],
        ['0 で除算しました(ERR=11)', 'Error 11: a division by zero (a distance of 0 puts the body on the Sun).'],
      ],
    },
    ja: {
      button: '案内',
      heading: 'コンソールの質問',
      intro: '答えを入力して Enter を押します。どの質問でも CTRL+C（キー列の Break）で実行を終えます。',
      questions: [
        ['実行します (y/n)? ', '実行するか。n で終了、ほかの答えで続けます。'],
        ['Stop by How minites 1~10 ? ',
         '何分ごと（実時間）に止めるかを尋ねるか。1 から 10 の数（四捨五入して整数）。範囲外はもう一度尋ねます。'],
        ['運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。? ', '打ち出しの角度（度）。0 が惑星の公転方向。'],
        ['運動ベクトルの速さ。地球の速度を１。? ', '速さ。地球の速さが 1。'],
        ['太陽からの距離。地球の軌道半径が１。。? ', '太陽からの距離。地球の軌道半径が 1。0、1、1 で地球に似た軌道。'],
        ['Are you want to stop now(y/n)?? ', '今止めるか。y で終了、ほかの答えで続けます。'],
      ],
      messagesHeading: 'メッセージ',
      messages: [
        ['再入力してください', '数として読めない答え。もう一度入力します。'],
        ['*Break*', 'CTRL+C で実行を終えました。'],
        ['何かキーを押してください', 'どれかキーを押します。'],
        ['引数が許される範囲ではありません(ERR=5)', 'エラー 5：値が範囲外（大きすぎる角度）。'],
        ['計算結果がオーバーフローしました(ERR=6)', 'エラー 6：計算結果が大きすぎる。'],
        ['0 で除算しました(ERR=11)', 'エラー 11：0 で割った（距離 0 では天体が太陽の上）。'],
      ],
    },
  };

  // The first of the reader's languages that the guide has.
  function language() {
    var asked = (navigator.languages && navigator.languages.length) ? navigator.languages
                                                                      : [navigator.language || 'en'];
    for (var i = 0; i < asked.length; i++) {
      var primary = String(asked[i]).toLowerCase().split('-')[0];
      if (GUIDES[primary]) return primary;
    }
    return 'en';
  }

  function stored() {
    try {
      return window.localStorage.getItem(STORED) === '1';
    } catch (err) {
      return false;  // no storage (a private window may refuse it)
    }
  }

  function store(shown) {
    try {
      window.localStorage.setItem(STORED, shown ? '1' : '0');
    } catch (err) {
      // Not remembered; shown all the same.
    }
  }

  // A list of [console text, meaning] pairs: the console's text in
  // Japanese (its own language), the meaning in the guide's.
  function list(pairs) {
    var dl = document.createElement('dl');
    pairs.forEach(function(pair) {
      var dt = document.createElement('dt');
      var code = document.createElement('code');
      code.lang = /[^\x00-\x7f]/.test(pair[0]) ? 'ja' : 'en';
      code.textContent = pair[0];
      dt.appendChild(code);
      var dd = document.createElement('dd');
      dd.textContent = pair[1];
      dl.appendChild(dt);
      dl.appendChild(dd);
    });
    return dl;
  }

  function fill(region, guide) {
    var heading = document.createElement('h2');
    heading.id = 'guide-heading';
    heading.textContent = guide.heading;
    var intro = document.createElement('p');
    intro.textContent = guide.intro;
    var messages = document.createElement('h3');
    messages.textContent = guide.messagesHeading;
    region.appendChild(heading);
    region.appendChild(intro);
    region.appendChild(list(guide.questions));
    region.appendChild(messages);
    region.appendChild(list(guide.messages));
  }

  // `changed()` is told when the guide is shown or hidden (the console's
  // room changes).
  function start(changed) {
    var lang = language();
    var guide = GUIDES[lang];
    var button = document.getElementById('guide-button');
    var region = document.getElementById('guide');
    button.textContent = guide.button;
    button.lang = lang;
    region.lang = lang;
    fill(region, guide);
    var show = function(shown) {
      region.hidden = !shown;
      button.setAttribute('aria-expanded', shown ? 'true' : 'false');
      changed();
    };
    show(stored());
    button.addEventListener('click', function() {
      var shown = region.hidden;
      store(shown);
      show(shown);
    });
  }

  return {start: start, language: language};
})();
