#include "MeetingTestSet.h"

#include <cstdio>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

namespace {

constexpr double kRate = 16000.0;

// Our own meeting talk; each voice reads them in its own shuffled order.
const QStringList kSentences = {
    "Let us go through the open items from last week before we look at the new requests.",
    "The release candidate passed most of the checks, but two of the installers still fail on older machines.",
    "I talked to the support team yesterday and they see the same complaint about slow start-up again and again.",
    "We could move the migration to the weekend, when nobody is using the system.",
    "That would mean somebody has to be on call on Saturday morning, and I am not sure we have the people for it.",
    "The budget for the second half of the year is tighter than we hoped, so we need to choose carefully.",
    "My suggestion is to finish the search feature first, because customers ask about it in every single call.",
    "How long would the search work take if two people worked on it full time?",
    "Roughly three weeks, including the tests and the documentation for the help pages.",
    "The printer on the third floor has been broken since Tuesday, and the repair man comes on Thursday.",
    "Could you send me the figures from the survey, so I can put them into the slides for the board meeting?",
    "Our partners in the northern region want a longer trial period before they sign the contract.",
    "I would keep the price as it is and offer better training instead of a discount.",
    "The new colleagues start on the first of the month, and they will need laptops and accounts by then.",
    "Somebody should check whether the backup from last night actually finished, the report looked odd.",
    "The customer workshop went well, although the room was far too small for thirty people.",
    "We still have not decided who owns the data export, and that keeps coming up in the reviews.",
    "Honestly, I think the deadline in March is not realistic unless we drop the mobile version.",
    "Marketing would like a short video that explains the main features in under two minutes.",
    "The contract with the cleaning company ends in June, so we should ask for new offers soon.",
    "Please write your questions into the shared document, and we will go through them on Friday.",
    "The traffic on the website doubled after the article, but the sign-ups did not follow.",
    "I can take the first draft of the plan, if somebody else looks at the numbers.",
    "The server room gets very warm in the afternoon, and the cooling unit is old.",
    "Let me summarise what we agreed so far, so that nothing gets lost after the call.",
    "We should invite the people from finance to the next planning meeting as well.",
    "The train strike on Wednesday means most of us will work from home that day.",
    "There is a small bug in the calendar view that shows meetings one hour too late.",
    "The feedback from the pilot group was mostly positive, apart from the colours of the charts.",
    "I will book the large meeting room for the whole day, with lunch for twelve people.",
};
const QStringList kBackchannels = {"Yes.", "Right.", "Okay.", "Sure.", "Mm-hm.", "I see.", "Exactly.", "True."};

// The validation set's own talk, so that no sentence it hears was heard while tuning.
const QStringList kOtherSentences = {
    "Before we start, has everyone had a chance to read the notes I sent around on Monday?",
    "The warehouse in the south is running out of space, and the lease on the second hall is expensive.",
    "We lost two big orders last quarter because the delivery dates slipped by more than a week.",
    "If we hire a second driver, the evening deliveries could start as early as next month.",
    "I am worried about the quality of the parts from the new supplier, three boxes came back damaged.",
    "Let us ask them for a sample batch first and test it properly before we commit to anything.",
    "The school holidays start in July, so half the team will be away for at least two weeks.",
    "Who is going to cover the phones in the morning while the office manager is on leave?",
    "I can do Mondays and Tuesdays, but on Wednesday I have the training course in the city.",
    "The insurance company still has not paid for the water damage in the basement.",
    "Maybe we should call them again and ask for a written answer this time.",
    "Our website shows the old opening hours, and people keep turning up at the wrong time.",
    "The photographer can come on the twentieth, if we want new pictures for the brochure.",
    "I liked the blue version of the logo better, the green one looks a bit old fashioned.",
    "The heating bill for the winter was almost twice what we paid the year before.",
    "Could we put a timer on the radiators in the meeting rooms, they run all weekend.",
    "The volunteers asked whether they could use the hall on Sunday afternoons for the choir.",
    "As long as somebody locks up afterwards, I do not see a problem with that.",
    "The accountant needs the receipts from the trip to the trade fair by the end of the week.",
    "I still have the hotel bill somewhere in my bag, I will scan it tonight.",
    "There were more visitors at our stand than last year, and many of them left their cards.",
    "We should follow up with the ones from the hospital group while they still remember us.",
    "The new coffee machine makes a terrible noise, but at least the coffee is better.",
    "Please remember to update the shared calendar when you book a holiday.",
    "The van needs new tyres before the winter, and the garage is fully booked until November.",
    "I think we can close this point and come back to it when we have the new prices.",
    "The survey of our members had a very good response, almost four hundred answers.",
    "Most of them want the newsletter less often but with more practical advice.",
    "The lift in the old building was out of order again, and the parcels had to be carried upstairs.",
    "Let us meet again in two weeks, same time, and check where we are with all of this.",
};
const QStringList kOtherBackchannels = {"Yeah.", "Got it.", "Fine.", "Agreed.", "Of course.", "Uh-huh.", "Good.", "No."};

// The short validation exchanges' own talk: a stand-up's round of updates.
const QStringList kStandUpSentences = {
    "Yesterday I finished the import screen and today I am starting on the error messages.",
    "I am still waiting for the test accounts, so the payment work is stuck for now.",
    "The nightly build was red twice this week because of a flaky network test.",
    "I paired with the new colleague on the report generator, and it went really well.",
    "Today I will review the two open pull requests and then look at the memory issue.",
    "The customer from the bakery chain called again about the missing invoices.",
    "I need half an hour with somebody who knows the old billing code.",
    "The design for the settings page is ready, I will share it after this call.",
    "Nothing blocking on my side, I am just finishing the translations.",
    "The database upgrade is planned for Thursday night, please do not deploy then.",
    "I found the reason for the slow search, an index was missing on the archive table.",
    "My plan for today is mostly meetings, so do not expect much code from me.",
    "The tablet version crashes when you rotate the screen during an upload.",
    "I can take that bug, I wrote most of the upload code anyway.",
    "The documentation for the public interface is about half done.",
    "We got the security review back and there are only three small findings.",
    "I will be out tomorrow afternoon for a doctor's appointment.",
    "The load test showed we can handle twice the traffic of last year's peak.",
    "Somebody please remind me to renew the certificate before the end of the month.",
    "That is all from me, over to you.",
};
const QStringList kStandUpBackchannels = {"Nice.", "Cool.", "Thanks.", "Mhm.", "Yep.", "Great.", "Alright.", "Hm."};

// The second validation set's own talk (a clinic's planning and a sports club's committee), made
// after every rule of the engine was set, so that nothing in it was ever heard while tuning.
const QStringList kClinicSentences = {
    "The waiting room was full again on Monday, and some patients waited more than an hour.",
    "We could open the second reception desk in the mornings, when most people arrive.",
    "The new booking system sends a reminder the day before, which should cut the missed visits.",
    "Half of the missed appointments last month were people who simply forgot.",
    "The nurses asked for a quiet room where they can write their reports without interruptions.",
    "There is the old storage room next to the lab, but it has no window.",
    "The football club wants to move the junior training from Tuesday to Thursday evening.",
    "Thursday is difficult, the pitch is booked by the hockey team until seven.",
    "Perhaps the juniors could start at half past five and finish before the hockey players come.",
    "We need at least two more coaches for the under twelves, the groups are far too big.",
    "Two of the parents have coaching licences and said they might help on Saturdays.",
    "The referee course in the spring costs less if we send four people together.",
    "The roof of the clubhouse leaks in the corner above the kitchen.",
    "A builder looked at it last week and thinks a new roof is not needed yet.",
    "The summer tournament made a small profit, mostly from the barbecue and the raffle.",
    "Next year we should order fewer shirts, there are still two boxes left.",
    "The pharmacy next door asked whether we could share the cost of a new car park sign.",
    "I think that is fair, our patients use that car park more than their customers do.",
    "The flu vaccines arrive in the second week of October this year.",
    "We should put up posters in the waiting room so that people know when to come.",
    "The computer in the second consulting room takes ten minutes to start in the morning.",
    "It is six years old, it would be cheaper to replace it than to keep repairing it.",
    "The cleaning schedule for the changing rooms has not been followed for weeks.",
    "Maybe each team could take one weekend a month, that worked well at my old club.",
    "The annual general meeting needs to be announced at least three weeks in advance.",
    "We also need a new treasurer, the current one is moving away in the autumn.",
    "The survey showed that most patients prefer a phone call to a letter.",
    "Letters cost us almost two euros each once you count the time to prepare them.",
    "I will write a short summary of today and send it around by Wednesday.",
    "If nobody has anything else, let us stop here and meet again next month.",
};
const QStringList kClinicBackchannels = {"Mm.", "Yes, right.", "Okay then.", "Sounds good.", "Sure thing.", "Uh-huh.", "Fair.", "Indeed."};

// The third validation set's own talk (a theatre group's rehearsals and a community garden's
// committee), written after the engine's rules for short exchanges were set.
const QStringList kTheatreSentences = {
    "The dress rehearsal is on Friday evening, so everyone needs to be there by six.",
    "Half of the costumes for the second act are still at the tailor's shop.",
    "The lighting desk keeps losing its settings whenever somebody switches it off at the wall.",
    "Could we ask the school to lend us their folding chairs for the opening night?",
    "The tickets for Saturday sold out in two days, but Sunday is barely half full.",
    "Perhaps a discount for families would help fill the matinee.",
    "The garden plots by the fence flooded again after the heavy rain last weekend.",
    "We should dig a proper drain before anyone plants anything new there.",
    "The tool shed lock is broken, and two of the spades went missing in August.",
    "I can bring a new padlock on Thursday and hand out keys at the next work day.",
    "The council says we may use the empty corner plot if we keep it tidy.",
    "The children from the primary school would love to grow pumpkins there.",
    "Our lead actor has a cold and may lose his voice before the premiere.",
    "His understudy knows the lines, but she has never rehearsed with the full cast.",
    "Let us give her the Tuesday run-through so she gets used to the stage.",
    "The compost heap smells terrible, people are mixing in cooked food.",
    "A clear sign next to the bins might stop that, with pictures rather than words.",
    "The water bill for the garden went up by a third this summer.",
    "We could collect rain from the shed roof in two big barrels.",
    "The local paper wants an interview with the director before the first night.",
    "I would rather they talked to the younger actors, it is their first big show.",
    "The painted backdrop for the forest scene cracked when we rolled it up.",
    "There is enough canvas left over to patch it, but it needs a dry weekend.",
    "Who is going to run the bar during the interval on the three nights?",
    "My brother offered to help, he used to work in a pub for years.",
    "The seed swap in spring brought in more new members than any poster did.",
    "Let us do it again in March and ask the bakery for some bread to sell.",
    "The insurance for the hall only covers us until ten o'clock at night.",
    "Then the last performance has to start no later than half past seven.",
    "I will put the new rehearsal times in the group chat as soon as we finish here.",
};
const QStringList kTheatreBackchannels = {"Yes, fine.", "Makes sense.", "Oh dear.", "Right then.", "Mm, yes.", "Perfect.", "Hmm.", "Sure, okay."};

// The fourth validation set's own talk (a parents' association and a small hotel's staff),
// written before the next rules for short exchanges were fixed.
const QStringList kHotelSentences = {
    "The parents evening has moved to Thursday because the hall is being painted.",
    "We sold almost two hundred cakes at the summer fair, which paid for the new books.",
    "The school bus was late four times this month, and the driver blames the road works.",
    "Could somebody write to the council about a crossing outside the main gate?",
    "The breakfast room is too small when the coach groups arrive at the same time.",
    "We could serve the groups half an hour earlier and keep the late slot for the others.",
    "Three rooms on the top floor still have the old windows that let the cold in.",
    "The booking website shows the sea view rooms as free when they are already taken.",
    "I rang their support line twice, and each time they promised a fix by Friday.",
    "The laundry company raised its prices again, so we should compare a few others.",
    "The reading club for the younger children needs two more adults on Wednesdays.",
    "My neighbour used to be a librarian and might be glad to help out.",
    "The head teacher wants our opinion on moving the sports day to June.",
    "June is exam time for the older ones, so May would suit most families better.",
    "A guest left a long review about the noise from the kitchen fans at night.",
    "The engineer says the fans can be set to a slower speed after ten o'clock.",
    "We have enough money left to buy a second set of musical instruments.",
    "Let us ask the music teacher which instruments the children would use most.",
    "The night porter is leaving at the end of next month, and nobody has applied yet.",
    "Perhaps we could offer the post to one of the students who help in the summer.",
    "The raffle tickets are printed, but we still need prizes for the top three.",
    "The garden centre in town gave us a voucher last year, I can ask them again.",
    "The lift inspection is due in October, and the lift will be out for a whole day.",
    "We should warn the guests who booked rooms on the third floor for that week.",
    "The lost property box is overflowing with coats, hats and lunch boxes.",
    "Anything not collected by half term could go to the charity shop.",
    "The restaurant was full every Saturday in August, even without the terrace.",
    "Next season we could open the terrace on Fridays as well, if the weather is kind.",
    "I will send the minutes to everyone before the weekend.",
    "If there is nothing else, thank you all for coming out on such a wet evening.",
};
const QStringList kHotelBackchannels = {"Oh, right.", "Fair enough.", "Yes, go on.", "Quite.", "Hm, okay.", "Lovely.", "Ah.", "Sure, yes."};

// The fifth validation set's own talk (a bicycle repair co-op and a dental practice), written
// after the fourth set had been looked at.
const QStringList kWorkshopSentences = {
    "The workshop stand by the window has a loose clamp, and a wheel fell out of it yesterday.",
    "We need to order more brake pads, because the cheap ones wore through in a fortnight.",
    "The new patient forms ask for the same address twice, and people keep complaining about it.",
    "Could we print a shorter form and ask for the medical history at the first check-up instead?",
    "On Saturday mornings there is a queue outside before we have even unlocked the door.",
    "Maybe two volunteers could sort people at the door by what their bike needs.",
    "The hygienist is fully booked until March, so new patients wait almost three months.",
    "We could offer the evening slots on Tuesdays to people who cannot come during work hours.",
    "Somebody donated twelve old bikes from a garage clearance, and most of them only need tyres.",
    "If we fix them up over the winter, we could sell them cheaply to students in the spring.",
    "The x-ray machine needs its yearly safety check, and the engineer can only come on a Monday.",
    "Then we should move the Monday patients who need x-rays to later in the week.",
    "The learn to fix your bike evenings are popular, but the same five people always turn up.",
    "Perhaps we could ask the library to put up a poster, so new faces hear about it.",
    "The reminder texts go out two days early, and some patients still forget their appointment.",
    "A second message on the morning itself might cut the missed appointments by half.",
    "The grant from the council covers tools and rent, but not the insurance for the volunteers.",
    "I spoke to the broker last week, and she thinks a group policy would be much cheaper.",
    "The waiting room chairs are worn out, and one of them broke when a patient sat down.",
    "I found a supplier who sells sturdy chairs with arms, which older patients find easier.",
    "The spare parts shelf is a mess, and nobody can find the right size of inner tube.",
    "If we label the boxes by wheel size, anyone can put things back in the right place.",
    "The dentist on Thursdays is going part time from September, so we need cover for two days.",
    "A colleague of mine from the city practice might be interested, I can give her a call.",
    "Our lock-up is damp in winter, and the chains on the donated bikes go rusty.",
    "A small heater on a timer would keep the worst of the damp out without costing much.",
    "The card machine at the reception desk keeps losing its connection in the afternoons.",
    "Let us ask the phone company to check the line before we buy a new machine.",
    "I will write up the jobs list and put it on the board by the door.",
    "If nobody has anything else, let us finish there and get the kettle on.",
};
const QStringList kWorkshopBackchannels = {"Good point.", "Oh, okay.", "Right, sure.", "Ah, yes.", "Okay, good.", "Yes, please.", "Mm, true.", "Got you."};

// The sixth validation set's own talk (a village fire brigade and a small architecture office),
// written after the fifth set had been looked at.
const QStringList kBrigadeSentences = {
    "The fire engine failed its brake test last week, so the garage wants it back on Tuesday.",
    "Then we should borrow the pump from the next village until ours is back on the road.",
    "The client for the barn conversion wants bigger windows, but the planning office will not like it.",
    "Could we show them two versions, one with the windows they want and one that will pass?",
    "Half the crew cannot come to drill night on Thursdays since the factory changed its shifts.",
    "Maybe we could move drill night to Wednesday and try it for a couple of months.",
    "The plotter jammed again this morning, and the drawings for the school extension are due tomorrow.",
    "The print shop by the station can do large sheets while you wait, I used them before.",
    "The new breathing sets arrived, but nobody in the crew has been trained on them yet.",
    "The supplier offered a free training day if we can gather at least eight people.",
    "Our software licence runs out at the end of the month, and the price has nearly doubled.",
    "Let us find out whether the cheaper version still opens the old project files before we decide.",
    "The summer fete raised a good sum for the brigade, more than any of us had hoped for.",
    "We could put some of it toward new helmets, since the old ones are getting brittle.",
    "The structural engineer found cracks in the old chapel wall, so the budget will have to change.",
    "I will call the client this afternoon and explain before they hear it from someone else.",
    "The siren on the roof of the hall did not sound during the test on Saturday.",
    "An electrician from the village looked at it and thinks the wiring got wet in the storm.",
    "The intern made a lovely model of the new library, and the client wants to keep it.",
    "Then we should ask for it to be paid for separately, because models take days to build.",
    "The hydrant by the pub is hidden behind a parked van almost every evening.",
    "Let us ask the landlord to put up a sign and have the kerb painted yellow.",
    "The office is freezing in the mornings, and people are working in their coats until ten.",
    "If we set the heating timer an hour earlier, the rooms would be warm when we arrive.",
    "We still need two more volunteers for the first aid course in the spring.",
    "I can ask at the school gates, some of the parents said they were interested.",
    "The site visit on Friday clashes with the council meeting, and both need one of us there.",
    "I can take the site visit if you go to the council, I know the builder well.",
    "I will send round the notes and the rota for next month by Sunday evening.",
    "If there is nothing else, let us finish here and check the engine before we go.",
};
const QStringList kBrigadeBackchannels = {"Absolutely.", "Understood.", "Noted.", "Oh, good.", "Go ahead.", "Yes, that works.", "Right you are.", "Hm, maybe."};

// The seventh validation set's own talk (a community radio station and a plant nursery), written
// after the sixth set had been looked at.
const QStringList kRadioSentences = {
    "The transmitter on the hill dropped out twice during the breakfast show this week.",
    "Then we should ask the engineer to look at it before the weekend schedule starts.",
    "The frost last night killed most of the basil seedlings in the unheated tunnel.",
    "We could move the rest into the glasshouse and put fleece over the young lettuces.",
    "Two of our presenters want to swap slots, because the evening one clashes with their jobs.",
    "That is fine with me, as long as they tell the listeners a week ahead.",
    "A landscaping firm wants three hundred lavender plants for a housing estate by the end of May.",
    "We can manage that if we pot them up this week and keep them under cover.",
    "The licence fee for the music we play goes up by a third from the autumn.",
    "Maybe we could play more local bands, they are usually happy to give us their songs.",
    "The watering system on the far benches leaks, and the paths are muddy every morning.",
    "I will order new connectors today, they are cheap and easy to fit ourselves.",
    "The volunteer who reads the local news is moving to the coast in a few weeks.",
    "We could ask the students from the college, a few of them wanted some work experience.",
    "The compost delivery came without the peat-free label, so I am not sure what is in it.",
    "Let us keep it away from the seedlings until the supplier sends us the details in writing.",
    "The phone-in about the new bus routes got more calls than anything we did this year.",
    "Then we should do another one in the summer and invite someone from the bus company.",
    "Slugs got into the hostas, and customers have started bringing back damaged plants.",
    "We could put copper tape round the benches, it worked well at the other site.",
    "The studio microphone crackles whenever somebody leans on the desk, and listeners have noticed.",
    "I have a spare one at home, I can bring it in on Saturday morning.",
    "The old polytunnel cover has torn along one side, and the wind is getting under it.",
    "A farmer down the lane sells used covers cheaply, I can pick one up on Thursday.",
    "Our birthday broadcast is in six weeks, and we have not booked a single guest for it.",
    "The singer from the folk club said she might come, I will ring her tonight.",
    "The signs on the display tables still show last year's prices, and customers keep pointing it out.",
    "I will print new labels tonight and swap them before we open tomorrow.",
    "The new programme schedule and the watering rota will be in your inboxes before Friday.",
    "Right, I need to get ready for the lunchtime show, so let us leave it there.",
};
const QStringList kRadioBackchannels = {"Definitely.", "Fine by me.", "Oh, really?", "Good idea.", "No problem.", "Brilliant.", "Certainly.", "Yes, exactly."};

// The eighth validation set's own talk (a mountain rescue team and a small bakery), written
// after the seventh set had been looked at.
const QStringList kRescueSentences = {
    "The winch on the rescue stretcher jammed twice during last Sunday's training on the north ridge.",
    "Then we should send it back to the makers before the busy season starts in June.",
    "The new oven takes almost an hour to heat up, so the first loaves are late every morning.",
    "We could start it from the timer at four, the manual says that is perfectly safe.",
    "Two of our volunteers have not renewed their first aid certificates, and they run out next month.",
    "I can run a refresher course at the hut on Wednesday evening if they are free.",
    "A cafe in the square wants forty rye loaves every Friday, starting from the first of March.",
    "We can do that if somebody comes in an hour earlier on Fridays to shape them.",
    "The radio batteries drain overnight in the cold, and the second team lost contact for twenty minutes.",
    "Maybe we should keep them in the heated box in the truck instead of the store.",
    "The flour supplier has put up the price of wholemeal by almost a fifth since January.",
    "I will ask the mill in the next valley what they charge for a regular order.",
    "A walker phoned yesterday to thank the team, and she wants to raise money for a new tent.",
    "That is lovely, we could invite her to the open day at the base in the spring.",
    "The display fridge hums all night, and this morning the cream cakes were barely cold.",
    "I will call the repair man today, and until then we keep the cakes in the back room.",
    "The helicopter crew asked us to mark the landing spot behind the hut more clearly.",
    "We could paint a big white circle on the gravel and put lights round the edge.",
    "Customers keep asking for gluten-free bread, but we have no separate space to bake it.",
    "Maybe we could bake it on Mondays when the shop is closed, after cleaning everything first.",
    "The avalanche transceivers are due for their yearly check, and two of them show weak signals.",
    "I can drive them down to the dealer in town on Thursday and wait while they test them.",
    "The sourdough starter smelled strange after the long weekend, so we threw half of it away.",
    "Let us keep a second jar of it in the cold room, just in case that happens twice.",
    "The path to the lower shelter is washed out, and the map on our website still shows it open.",
    "I will update the website tonight and put a warning sign up at the car park tomorrow.",
    "The primary school asked whether the children could watch us bake one morning before the summer holidays.",
    "That sounds fun, as long as we keep them well away from the hot trays.",
    "The training plan and the new baking rota will both be on the noticeboard by Friday.",
    "Right, the bread for the lunch rush still needs shaping, so that is all for today.",
};
const QStringList kRescueBackchannels = {"Sounds fair.", "Oh, I see.", "Too right.", "Fair point.", "Oh, nice.", "Mm, okay.", "Yes, of course.", "Good thinking."};

// The ninth validation set's own talk (a lighthouse museum and a school canteen), written after
// the eighth set had been looked at.
const QStringList kLighthouseSentences = {
    "The lamp room stairs are too narrow for the school groups, and two children got stuck there on Tuesday.",
    "Then we should take groups of ten at most and keep the rest in the keeper's cottage.",
    "The new dishwasher in the canteen leaves white marks on every tray, even on the short cycle.",
    "That sounds like the water is too hard, so we may need a softener for the machine.",
    "The brass on the old foghorn has gone green again since the storm blew salt through the windows.",
    "I can polish it on Monday morning before the museum opens, if someone finds the good cloths.",
    "Almost forty pupils have signed up for the vegetarian lunch this term, twice as many as last year.",
    "Then the cook needs a second vegetarian dish on Thursdays, the pasta alone will not be enough.",
    "The guided tour runs over by fifteen minutes, so the last boat back to the harbour leaves without people.",
    "Maybe we could cut the film in the entrance hall and tell the story of the wreck ourselves.",
    "The fruit delivery came at half past twelve yesterday, right in the middle of the first sitting.",
    "I will ask the farm to come before nine, they said early mornings are easier for them anyway.",
    "A visitor from the coast guard offered to lend us the logbooks of the last keeper for an exhibition.",
    "That would be wonderful, but we need a locked glass case before we can show anything that old.",
    "The queue at the till reaches the door every day, and the younger children eat in less than ten minutes.",
    "We could open a second till by the salad bar and let the youngest classes come in first.",
    "The wind gauge on the gallery stopped working, and the school projects all depend on its readings.",
    "I will ring the weather service this week, they installed it and they still have a spare.",
    "Parents have asked for the weekly menu on the website, because their children never remember what they ate.",
    "I can put it up every Friday afternoon, as long as the kitchen sends me the list by noon.",
    "The roof of the gift shop leaks again, and a box of maps was soaked through this morning.",
    "Let us move the stock into the old oil store until the builder has had a look at it.",
    "The canteen ran out of plates on Wednesday, because the sports teams stayed for lunch without telling us.",
    "Next time the coaches should send a list the day before, so the kitchen can plan for them.",
    "The lighthouse will be lit again for one night in August, and the town wants a small ceremony.",
    "We could ask the brass band to play on the lawn, they did it beautifully for the harbour festival.",
    "Some children leave their whole lunch untouched, and the bins are full of sandwiches by the afternoon.",
    "Maybe the older pupils could run a survey of what they like, and the cook could try a few ideas.",
    "The winter opening hours and the new canteen menu will both go out in the newsletter on Monday.",
    "Right, the first school bus is already in the car park, so let us finish there for today.",
};
const QStringList kLighthouseBackchannels = {"Sounds right.", "Oh, lovely.", "Yes, I agree.", "Good call.", "Oh, wow.", "Will do.", "Spot on.", "Right, okay."};

// The tenth validation set's own talk (a ferry company and a chess club), written after the ninth
// set had been looked at.
const QStringList kFerrySentences = {
    "The morning ferry left twenty minutes late again, because the ramp on the island side would not go down.",
    "Then the engineers should look at the hydraulics before the weekend, when the crossings are fully booked.",
    "The chess club has outgrown the back room of the library, and we had to turn three new members away.",
    "The parish hall is free on Wednesday evenings, and they have long tables that would suit the boards.",
    "Several drivers complained that the car deck was so crowded they could not open their doors.",
    "We could mark the lanes more clearly and have one of the crew guide each car into place.",
    "Our junior team reached the county final, but only two parents can drive the children to the match.",
    "I can ask the ferry office whether we may borrow their minibus for the day, they offered once before.",
    "The café on the upper deck runs out of hot food by noon on most summer sailings.",
    "Then the supplier should deliver twice a day in July and August, even if it costs a little more.",
    "Half of the club clocks are broken, and the players keep arguing about whose turn it is.",
    "Let us buy six new digital clocks from the tournament fund, there is enough left from the raffle.",
    "The timetable on the harbour board still shows the winter crossings, and tourists keep missing the boat.",
    "I will print the summer timetable tomorrow and put a copy in the waiting room as well.",
    "Some of the older members find the evening sessions too late, especially when the buses stop at ten.",
    "We could start an afternoon group on Saturdays, the library would probably lend us the reading room.",
    "The life jackets on the small boat have to be checked by the inspector before the end of the month.",
    "I have already booked him for the twelfth, and he will look at the fire pumps on the same visit.",
    "A local grandmaster offered to play twenty of our members at once, if we can find a big enough room.",
    "That would draw a crowd, so we should ask the newspaper to mention it in their weekend pages.",
    "Foot passengers wait in the rain at the pier, because the shelter roof blew off during the storm.",
    "The council promised a new shelter in spring, until then we could open the ticket hall earlier.",
    "The club website still lists last year's results, and two new members asked whether we still exist.",
    "My nephew built websites at college, so I will ask him to update it over the holidays.",
    "Fuel prices went up again this month, and the board wants to know whether fares must rise as well.",
    "Maybe we keep the fares for islanders and raise only the day return tickets for visitors.",
    "Three of our best boards were left out in the rain after the summer tournament and are badly warped.",
    "We should keep them in the locked cupboard from now on and ask players to put them back themselves.",
    "The new ticket machines and the club's winter league will both be announced in the newsletter next week.",
    "Right, the last ferry is already loading cars, so let us stop here and meet again on Thursday.",
};
const QStringList kFerryBackchannels = {"Makes sense to me.", "Oh, fair.", "Yes, true.", "Good plan.", "Ah, okay.", "Very well.", "Oh, absolutely.", "Right, got it."};

// The eleventh validation set's own talk (a bakery cooperative and a cycling club), written after
// the tenth set had been looked at.
const QStringList kBakerySentences = {
    "The big oven at the bakery takes almost an hour to heat up, so the first loaves come out late.",
    "Then one of us should start at four on market days and switch it on before anything else.",
    "The cycling club lost two of its ride leaders this autumn, and the Sunday group has nobody to lead it.",
    "I could lead the slower group myself if somebody else takes the long route to the coast.",
    "Our flour supplier raised his prices twice this year, and the mill in the valley is cheaper now.",
    "Let us order a trial sack from the mill and bake the usual rye with it before we decide.",
    "Three riders punctured on the canal path last week, because the hedges had just been cut.",
    "We should warn everyone in the newsletter and take the road through the village until it is swept.",
    "The cooperative's shop has no card reader, and more and more customers walk away without buying.",
    "The bank offered us a small reader for a monthly fee, I will ask them to install it next week.",
    "Several members want a club jersey, but the samples we ordered were far too tight around the arms.",
    "Then we ask the maker for the next size up and let people try them on at the spring meeting.",
    "The sourdough starter nearly died over the holidays, because nobody fed it for four days.",
    "From now on the person who closes on Friday takes a jar of it home and feeds it over the weekend.",
    "The council wants to close the hill road for repairs in April, right in the middle of our race.",
    "We could move the race to the first weekend of May, the village hall is free on that Saturday too.",
    "Our apprentice asked whether she may try her own recipe for the seeded loaf on Thursdays.",
    "Let her bake a small batch and put it on the counter, the customers will tell us soon enough.",
    "The club's first aid kit is nearly empty, and the bandages in it are older than some of the riders.",
    "I will buy a new kit from the pharmacy and keep a second one in the support car.",
    "The delivery van failed its inspection because of the brakes, and the garage needs it for three days.",
    "Then we deliver to the cafés by bicycle trailer for those days, it worked well in the summer.",
    "Young riders keep asking for a training evening, but the track in town is booked every weeknight.",
    "The school lets us use its playground on Tuesdays, we could set out cones for skills practice there.",
    "The health inspector comes next month, and the cold room still has no thermometer on the wall.",
    "I have ordered one already, and I will write the temperatures in a book every morning as well.",
    "The annual dinner of the club lost money last year because half the tickets were never paid for.",
    "This year people pay when they book, and the bakery could make the desserts at cost price.",
    "The new loaves and the spring race will both be announced on the board by the shop door.",
    "Right, the bread for the morning is proving already, so let us stop here and meet again on Monday.",
};
const QStringList kBakeryBackchannels = {"Sounds fair.", "Oh, nice.", "Yes, exactly.", "Good thinking.", "Ah, right.", "Sure thing.", "Oh, definitely.", "Okay, noted."};

// The twelfth validation set's own talk (a beekeepers' association and a village library),
// written after the eleventh set had been looked at.
const QStringList kBeekeepingSentences = {
    "Two of the hives behind the orchard lost their queens over the winter, and the colonies are weak.",
    "Then we join each of them to a strong colony next week, before the cherry trees start to flower.",
    "The library's returns box is full every Monday morning, and books fall out onto the wet pavement.",
    "I could empty it on Sunday evenings on my way home, it is only two streets from my house.",
    "Our honey jars come from a supplier abroad now, and the last order took seven weeks to arrive.",
    "Let us ask the glassworks in the next town for a price, even if their jars cost a little more.",
    "The reading group for children has a waiting list again, and some parents have asked three times.",
    "We could start a second group on Saturday mornings, the back room is empty until eleven.",
    "A neighbour of the apiary complained that the bees drink from her pond and frighten her grandchildren.",
    "I will put a shallow water trough next to the hives and ask her to come and see it.",
    "The photocopier in the library jams on every second page, and the repair man cannot come until March.",
    "Then we put a sign on it and send people to the town hall, which lets us use theirs for free.",
    "Several members want to learn how to rear their own queens, but nobody in the group has done it.",
    "The association in the valley runs a course in June, we could pay half the fee for two of us.",
    "The heating in the reading room switches off at four, and the evening talks are freezing.",
    "I have asked the caretaker to change the timer, and I will bring the oil heater from the church.",
    "Our extractor is booked by six members for the same weekend in August, and it takes a day each.",
    "Let us keep a booking sheet on the shed door and give each member one morning at most.",
    "The library lost three of its volunteers when the bus timetable changed in the autumn.",
    "We should ask the school whether older pupils could help on Thursday afternoons for their certificate.",
    "Wasps attacked the weakest hive in September, and we lost most of its stores in a week.",
    "Then we narrow the entrances of every hive at the end of summer and set traps along the hedge.",
    "The council offered the library a grant for new shelves, but the form is due at the end of the month.",
    "I will fill it in this weekend if somebody measures the walls in the children's corner for me.",
    "The honey at the autumn fair sold out by noon, and people were still asking for it at four.",
    "Next year we keep back a few boxes for the afternoon and put the price up by a pound.",
    "The audio books on the old discs keep skipping, and the elderly readers have stopped borrowing them.",
    "We could lend them the small players from the storeroom and load the books onto those instead.",
    "The talk on swarm catching and the new children's group will both go in the parish newsletter.",
    "Right, the bees are flying again now that the sun is out, so let us stop here and meet again in May.",
};
const QStringList kBeekeepingBackchannels = {"Seems right.", "Oh, good.", "Yes, quite.", "Nice idea.", "Ah, I see.", "Of course.", "Oh, certainly.", "All right, noted."};

// The thirteenth validation set's own talk (a sailing club and a community radio choir), written
// after the twelfth set had been looked at.
const QStringList kSailingSentences = {
    "The club's rescue boat would not start on Saturday, and the dinghy race had to wait an hour for it.",
    "Then somebody should run the engine every Thursday evening, so that we find out before race day.",
    "Half the choir cannot read the new scores, because the copies came out far too small.",
    "I could print them again at the library in a larger size, they charge ten pence a page.",
    "Our slipway is covered in weed again, and two members slipped on it while launching last week.",
    "Let us hire the pressure washer for a morning and scrub it at low tide on Sunday.",
    "The tenors keep coming in late in the second verse, and the whole piece falls apart after that.",
    "We could rehearse that verse alone for ten minutes at the start of every practice this month.",
    "The harbour master wants a list of every boat on our moorings before the end of the week.",
    "I will go through the membership sheet tonight and send him the names and lengths tomorrow.",
    "The church hall is raising the rent for our Wednesday practice by almost a third from June.",
    "Then we ask the school whether we may use their music room, it has a piano that is tuned.",
    "Several young sailors want to race at the open meeting, but the club has only one spare trailer.",
    "The sailing school across the bay lends trailers to clubs, we could borrow two for that weekend.",
    "The recording of the spring concert has a loud hum all the way through the second half.",
    "I think the microphone cable ran next to the heater, next time I will tape it along the wall.",
    "Our life jackets are ten years old, and the inspector said the straps on several have perished.",
    "Let us replace the worst ten this season and the rest next spring, when the grant comes through.",
    "The choir's treasurer is moving away in the summer, and nobody has offered to take over the books.",
    "We should split the job, one person for the subscriptions and another for paying the hall.",
    "The wind forecast for the regatta looks strong, and the smaller dinghies may not be safe out there.",
    "Then we run a shorter course inside the harbour wall for them and keep the long one for the keelboats.",
    "The radio station asked us to sing two carols live on air in December, at seven in the morning.",
    "I will ask who can be there that early, and we can warm up in the car park beforehand.",
    "The clubhouse kitchen failed its hygiene check because the fridge was running far too warm.",
    "I have already called the repair firm, and until then we bring cold food in cool boxes.",
    "Ticket sales for the summer concert are slow, and we have sold fewer than half of the seats.",
    "Let us put posters in the harbour shops and offer the sailing club a discount for its members.",
    "The new race calendar and the concert dates will both go up on the notice board this week.",
    "Right, the tide is turning already, so let us stop here and meet again after the regatta.",
};
const QStringList kSailingBackchannels = {"That works.", "Oh, lovely.", "Yes, agreed.", "Smart move.", "Ah, understood.", "Fair enough.", "Oh, sure.", "Okay, fine."};

// The fourteenth validation set's own talk (an allotment society and a repair cafe), written after
// the thirteenth set had been looked at.
const QStringList kAllotmentSentences = {
    "The water tank at the top of the allotments leaked all through July, and the lower plots went dry.",
    "Then we fit a new tap and a float valve before spring, the hardware shop has both in stock.",
    "Half the toasters brought to the repair cafe last month needed a part that nobody had in a drawer.",
    "I could keep a small box of the usual fuses and switches, they cost very little bought in bulk.",
    "Someone has been leaving grass cuttings on the path by the gate, and the wheelbarrows get stuck.",
    "Let us put a second compost bay next to the gate and a notice asking people to use it.",
    "The queue at the cafe's sewing table was so long that four people went home without a repair.",
    "We could book a second sewing machine from the women's institute and a volunteer to run it.",
    "The council wants to know how many plots have been empty for more than a year.",
    "I will walk round on Saturday with the plot map and send them the numbers on Monday.",
    "The church hall asked us to finish by four, because a wedding party sets up there at five.",
    "Then we stop taking new repairs at half past three and tidy the tables as we go.",
    "Several new tenants want to keep chickens, but the rules say nothing about animals at all.",
    "The society in the next village has a simple set of rules for hens, we could borrow theirs.",
    "A lamp that came back from us last month stopped working again after two days.",
    "I think we should test every mended lamp for ten minutes before it leaves the table.",
    "Rats have been seen around the shed since somebody started storing bird seed in it.",
    "Let us move the seed into metal bins and ask the council to send someone round.",
    "Our electrician is moving to the coast in August, and nobody else can test the heaters safely.",
    "We should pay for two volunteers to take the safety course, it is only one evening.",
    "The hedge along the lane has grown over the footpath, and a cyclist complained to the council.",
    "Then we cut it back in October, once the birds have finished nesting, and share the hedge trimmer.",
    "The local paper wants to write about the cafe and asked for a photo of a bicycle being mended.",
    "I will ask the boy who fixes bikes whether he minds being in the paper with his father.",
    "Plot rents have not gone up in six years, and the water bill alone has almost doubled.",
    "Let us raise them by five pounds next year and explain the water costs in the letter.",
    "The cafe's tea urn takes forty minutes to boil, and people leave before it is ready.",
    "We could start it at the beginning of setting up, it only needs someone to arrive a little early.",
    "The summer show and the next repair cafe will both be on the board in the shop window.",
    "Right, the light is going already, so let us stop here and meet again after the show.",
};
const QStringList kAllotmentBackchannels = {"Makes sense.", "Oh, lovely.", "Yes, sure.", "Good plan.", "Ah, got it.", "Quite right.", "Oh, yes.", "Okay, agreed."};

// The fifteenth validation set's own talk (a youth football club and a village hall's film night),
// written after the fourteenth set had been looked at.
const QStringList kFootballSentences = {
    "The under twelves have no goalkeeper gloves that fit, and the smallest boy played in his mother's ski gloves.",
    "Then we buy three pairs in small sizes, the sports shop in town gives clubs ten percent off.",
    "The projector at the film night overheated halfway through, and we lost the last twenty minutes.",
    "I could borrow the school's new projector for the next one, the head teacher has already offered it.",
    "Parents keep parking on the grass by the pitch, and the groundsman says it is ruining the edges.",
    "Let us rope off the grass with posts and ask two parents to show people to the car park.",
    "Only eleven people came to the last film, and the hall costs the same however many come.",
    "We could let people vote for the film on the noticeboard, so that they choose what they want to see.",
    "The league wants every coach to have a first aid certificate by the start of next season.",
    "I will find a course on a Saturday, so that the coaches who work in the week can go as well.",
    "The hall's chairs are stacked so high that two of them fell on a child during the last film night.",
    "Then we stack them no more than eight high and put a sign on the wall above them.",
    "Several girls want to start a team of their own, but we have no coach for them yet.",
    "The netball club's coach used to play football, we could ask whether she would like to help.",
    "The sound at the film night was far too quiet at the back, and people kept asking us to turn it up.",
    "I think we need a second speaker near the back wall, the church has one it does not use.",
    "The club's kit has been washed by the same parent every week for two years, and she wants a break.",
    "Let us make a rota, each family takes the kit home once a season, that is only one wash each.",
    "Our main sponsor, the garage on the corner, is closing down at the end of the year.",
    "We should ask the new cafe on the high street, they were looking for ways to get known in the village.",
    "The popcorn machine at the hall blew the fuse twice last month, and the film stopped both times.",
    "Then we plug it into the kitchen socket, which is on its own circuit, and keep the fuse box key handy.",
    "The pitch is booked by a men's team on Sunday mornings, right when our matches are meant to start.",
    "I will ask the council to move them to the afternoon, they have the other pitch free until two.",
    "Some older villagers said the film night finishes too late for them to walk home in the dark.",
    "We could start half an hour earlier in winter and ask a few drivers to give people a lift home.",
    "The end of season awards need trophies, and the engraver needs the names by the first of May.",
    "Let us decide the awards at the next coaches' meeting and send him the list the day after.",
    "The summer tournament and the next three films will both be in the parish magazine this month.",
    "Right, the floodlights go off at nine, so let us stop here and meet again after the tournament.",
};
const QStringList kFootballBackchannels = {"Sounds right.", "Oh, good idea.", "Yes, fine.", "Nice one.", "Ah, okay.", "Certainly.", "Oh, true.", "All right then."};

const QStringList kLibrarySentences = {
    "The returns box outside the library filled up over the holiday, and books were left on the step in the rain.",
    "Then we put a second box by the post office, the shop keeper says it can go under his window.",
    "The community minibus failed its inspection because two of the seat belts would not lock.",
    "I know a garage in the next town that fits belts, they could do it on Tuesday if we bring it early.",
    "Three of the Saturday volunteers have moved away, and the library closes at noon without them.",
    "Let us put a note in every book we lend this month, asking readers to give two hours a fortnight.",
    "The minibus timetable still shows the old market stop, and people waited there for an hour last week.",
    "I will print new timetables tonight and pin one at every stop on the route by the weekend.",
    "The children's corner has no heater, and the mothers' group says the room is too cold in the mornings.",
    "The church gave us an oil heater last year, it is in the store room behind the old cards.",
    "Large print books are the most borrowed shelf, but half of them are falling apart at the spine.",
    "Then we ask the county library for a box of their spares, they swap stock with us every spring.",
    "Only two people have booked the minibus for the hospital trips, though it has seats for twelve.",
    "We could tell the surgery about it, the nurses often hear from patients who have no lift.",
    "The computer for public use is so slow that people give up before their page has opened.",
    "My nephew repairs computers, he offered to put in more memory for the price of the parts.",
    "The minibus driver on Thursdays can no longer do the late run, his shift at the farm has changed.",
    "Then the late run moves to Wednesday, the other driver is free that evening and the hall is too.",
    "Someone has been leaving boxes of old magazines in the porch, and there is no room to walk in.",
    "Let us put up a sign saying that we take books only, and pass the magazines on to the surgery.",
    "The reading group has grown to eighteen, and the back room only seats ten in comfort.",
    "We could split it in two, one group in the afternoon and one in the evening, with the same book.",
    "The fuel card for the minibus ran out on Friday, and the driver paid for diesel out of his own pocket.",
    "I will pay him back from the petty cash today and ask the council for a card with a higher limit.",
    "The summer reading challenge needs stickers and medals, and last year we ran out in the first week.",
    "Let us order twice as many this time and keep a list of the children who are still waiting for theirs.",
    "The library roof leaked onto the local history shelf, and two of the parish albums are damp.",
    "I will take them home to dry flat tonight, and the roofer can look at the gutter on Monday.",
    "The minibus and the library both need a name on the insurance form by the end of the month.",
    "Right, the caretaker wants to lock up, so let us stop here and meet again after the summer fair.",
};
const QStringList kLibraryBackchannels = {"Fair enough.", "Oh, that helps.", "Yes, good.", "Right you are.", "Ah, I see.", "Of course.", "Oh, indeed.", "That works then."};

const QStringList kSchoolTripSentences = {
    "The coach company wrote to say the big coach is booked that day, and the small one takes only forty.",
    "Then we split the year group, half go on the Thursday and half on the Friday with the same guide.",
    "Nine parents have not sent back the consent form, and the office cannot chase them before Monday.",
    "I will ring them myself after school, most of them just need a reminder that the form is online.",
    "The museum asks for one adult to every eight children, and so far we have only five helpers.",
    "The grandparents' club offered to come along, two of them used to teach at the school.",
    "Four children need packed lunches without nuts, and the kitchen has asked for their names in writing.",
    "I have the list from the nurse already, I will take it down to the cook at break time.",
    "The weather looks wet for Thursday, and the walk from the car park to the museum is twenty minutes.",
    "Let us ask the parents to send a coat with a hood, and keep the spare ponchos from sports day in the coach.",
    "One boy uses a wheelchair, and the side entrance of the museum is only open before ten.",
    "Then his group goes in first, I will phone the front desk so someone is there to meet them.",
    "The worksheets for the galleries are still the ones from three years ago, and two rooms have changed.",
    "I walked round last month, I can rewrite the pages for the new rooms over the weekend.",
    "The cost per child came out at twelve pounds, and some families have told us they cannot pay it.",
    "The school fund covers anyone who asks, we should say that in the letter without naming anyone.",
    "The coach leaves at half past eight, but the breakfast club does not open until a quarter past.",
    "Then the breakfast club opens at eight that day, the staff said they would come in early for it.",
    "The museum shop is right by the exit, and last time the children spent all their money in ten minutes.",
    "Let us set a limit of three pounds and say so in the letter, so no one feels left out.",
    "Two of the helpers have no safeguarding check yet, and the office says it takes a fortnight.",
    "They can still come if they stay with a teacher the whole day, that is what we did at the farm.",
    "The first aid bag was used on sports day and nobody has filled it up again.",
    "I will order plasters and wipes this afternoon, and take the spare bag from the staff room too.",
    "The head wants a risk assessment on her desk by Wednesday, and the old one does not mention the river path.",
    "I can add the river path tonight, we keep the children on the far side of the railing there.",
    "The children's badges need the school phone number, and the printer in the office has run out of ink.",
    "The library printer works, I will print the badges there at lunch and laminate them after school.",
    "A parent offered to film the trip for the school website, but three families have said no to photos.",
    "Right, the bell is about to go, so let us meet again on Tuesday and go through the groups.",
};
const QStringList kSchoolTripBackchannels = {"Fine by me.", "Oh, that is kind.", "Yes, agreed.", "Quite right.", "Ah, good.", "Sure thing.", "Oh, really.", "That sorts it."};

const QStringList kConcertSentences = {
    "The church hall is free on the Saturday, but the piano there has not been tuned since last spring.",
    "I know a tuner in the next village, she charges less if we book her for a weekday morning.",
    "The second violins are three players short, and two of the regulars are away for the whole of May.",
    "My neighbour played for years in the college orchestra, I will ask whether she would sit in for us.",
    "The printed programmes cost more this year, the shop on the corner has put up its prices by a third.",
    "Then we print a single sheet and put the longer notes about the music on the noticeboard instead.",
    "The brass section wants an extra rehearsal, the slow movement still falls apart at the key change.",
    "We could take the Wednesday before, the scout hut is empty that evening and the caretaker has a key.",
    "Ticket sales are slow so far, we have sold forty seats and the hall holds nearly two hundred.",
    "The library will put a poster in the window, and the school newsletter goes out on Friday.",
    "The conductor asked for the stands to be set out by six, and most of us finish work at half past five.",
    "The youth group offered to set up the chairs, they only want a mention in the programme.",
    "Two of the cellos have cracked bridges, and the repair shop in town needs them for a week.",
    "The music school lends instruments for concerts, I will ring them tomorrow about two cellos.",
    "The interval needs tea and cake, and last year the urn broke halfway through the first pour.",
    "The bowls club has a big urn they hardly use, they lent it to the fete without any fuss.",
    "The soloist wants her fee paid on the night, and the treasurer is on holiday until the Monday after.",
    "The deputy treasurer can sign a cheque, I will ask him to bring the book to the dress rehearsal.",
    "The lighting in the hall is very dim at the back, the percussion cannot read their parts there.",
    "Clip lights on the stands would do it, the drama group keeps a box of them in the store room.",
    "The parking behind the hall is for the flats next door, and they complained about us last time.",
    "Then we point people to the car park by the station, it is free after six and only five minutes away.",
    "The recording from last year had a hum all the way through, the microphone sat next to the heater.",
    "This time we put it on a stand in the middle aisle, away from the heaters and the fire door.",
    "The choir from the primary school joins us for the last piece, and they need to leave by eight.",
    "Then that piece moves to just before the interval, the parents can take them home from there.",
    "Some of the older members find the stage steps hard, and there is no rail on the left side.",
    "A temporary rail can be clamped on, the hardware shop hires them out by the weekend.",
    "The flowers for the stage were promised by the garden club, but nobody has confirmed the colours.",
    "Right, we are over time already, so let us meet after Thursday's rehearsal and settle the rest.",
};
const QStringList kConcertBackchannels = {"Good plan.", "Oh, lovely.", "Yes, fine.", "Sounds right.", "Ah, of course.", "I can do that.", "Oh, dear.", "That will work."};

const QStringList kRepairCafeSentences = {
    "The repair cafe had thirty people through the door last month, and we turned away a dozen at four.",
    "Then we hand out numbers at the door, so nobody queues for an hour and leaves with a broken toaster.",
    "The soldering irons are getting old, two of them no longer hold their heat for a whole joint.",
    "The hardware shop gave us a discount last year, I will ask whether they would sponsor two new ones.",
    "Most of the lamps people bring only need a new plug, and we keep running out of fuses.",
    "I will buy a box of each size on Saturday morning and keep them in the blue tin under the bench.",
    "The sewing table had three machines but only one volunteer, and the queue for it went round the hall.",
    "My aunt used to be a seamstress, she said she could come for the first two hours if someone drives her.",
    "The insurance asks us to test every kettle and heater before it goes home, and we have no tester.",
    "The college lends its tester to community groups, I will fill in their form this week.",
    "A man brought a lawnmower on the bus last time, and the petrol smell filled the whole room.",
    "Then the leaflet says no petrol engines indoors, and we can look at mowers in the car park in summer.",
    "The bicycle corner needs a proper stand, holding the wheel off the floor by hand takes two people.",
    "The cycling club has an old stand in their shed, they might let us have it for a small donation.",
    "The tea urn takes forty minutes to boil, and everyone wants a cup as soon as they sit down.",
    "We could start it when the first volunteer arrives, that is half an hour before the doors open.",
    "Some people leave their things with us overnight, and the store cupboard does not lock.",
    "The caretaker has a padlock and a spare key, I will ask him to fit it before next month.",
    "The records of what we fixed are on paper, and half the sheets from the spring have gone missing.",
    "A simple form on the tablet would do it, my son can set one up that works without the internet.",
    "The laptop clinic keeps getting phones with cracked screens, and we have no parts for those.",
    "Then we say so on the poster, and point people to the shop on the high street that does screens.",
    "The children's toys are the happiest repairs, but the small parts end up all over the floor.",
    "A tray with a lip on the toy table would keep them together, the woodwork group could make one.",
    "The council asked for our numbers for the waste report, how many kilos we kept out of the bin.",
    "We weigh each item on the parcel scale as it comes in, and add them up at the end of the day.",
    "Two volunteers are moving away in the autumn, and both of them fix the radios and the clocks.",
    "The men's shed has a retired engineer who loves clocks, I will ask him to shadow them until then.",
    "The hall booking for next year has to be paid by the end of the month, or we lose the Saturday slot.",
    "Right, the hall is booked until five, so let us pack the tools away and pick this up next time.",
};
const QStringList kRepairCafeBackchannels = {"Good thinking.", "Oh, nice.", "Yes, please.", "Makes sense.", "Ah, right.", "Leave it with me.", "Oh, no.", "That would help."};

const QStringList kSwimmingClubSentences = {
    "The early session on Tuesday had only six swimmers last week, and the pool charges us for the whole lane.",
    "Then we could share the lane with the triathlon group, their coach asked about mornings only yesterday.",
    "The junior squad has outgrown its kit bag, the floats and pull buoys are stacked on the poolside bench.",
    "The leisure centre has a spare cage by the plant room, I will ask the duty manager if we can use it.",
    "Two of the parents have offered to learn timekeeping, but the course in the city is on a weekday.",
    "The regional association runs it online as well, the next one starts on the first Monday of the month.",
    "The stopwatches we borrowed for the gala were never returned, and the school wants them back by Friday.",
    "I think they ended up in the red crate in my garage, I will drop them at the school office on Thursday.",
    "A few swimmers keep forgetting their caps, and the lifeguards now turn them away at the steps.",
    "We could keep a box of spare caps at the desk and ask for a small coin when one goes out.",
    "The water was cold again on Saturday, and the youngest ones were shivering after twenty minutes.",
    "The boiler engineer comes on Wednesday, the centre says the temperature should be back to normal after that.",
    "The minibus for the county meet needs a second driver, and the rules say they must be over twenty five.",
    "My brother drives a school bus during the week, he might be glad of a morning by the pool.",
    "The club records board still shows times from nine years ago, and half the names have been beaten since.",
    "The sign shop can print new panels, if someone sends them a tidy list of the current records.",
    "Our lifeguard cover for the open water evening has fallen through, and we cannot run it without two.",
    "The rowing club has qualified lifeguards among its members, I will ring their secretary this evening.",
    "The subscription has not gone up in three years, and the pool hire has risen twice in that time.",
    "A small rise in the new season with a discount for families with two swimmers seems the fairest way.",
    "The first aid kit on the poolside is missing its scissors, and the plasters are the wrong size for adults.",
    "I pass the chemist on the way home, so I will restock it and put a list inside the lid.",
    "The newsletter has not gone out since the summer, and parents keep asking about the gala dates.",
    "I can put it together over the weekend if each coach sends me three lines about their squad.",
    "The photographs from the gala are on a memory stick, and we still need written consent from some parents.",
    "The consent form is on the website, I will send a reminder with the newsletter and chase the rest by phone.",
    "The masters group would like a session with video feedback, one of them has a waterproof camera.",
    "The centre needs to approve filming on the poolside first, so let us ask before anybody brings it in.",
    "The awards evening needs a hall and we have not booked one, the cricket pavilion was full last year.",
    "Right, the lane ropes go back in at eight, so let us finish there and settle the rest by email.",
};
const QStringList kSwimmingClubBackchannels = {"Fair enough.", "Oh, good.", "Yes, sure.", "That works.", "Ah, I see.", "I can ask.", "Oh, not again.", "That should do it."};

const QStringList kFoodBankSentences = {
    "The food bank gave out forty parcels on Friday, and the shelves for tinned fish were empty by noon.",
    "The supermarket on the ring road has offered its surplus, but somebody has to collect it on Monday nights.",
    "My van is free on Mondays after six, so I can do the first month and see how heavy the crates are.",
    "The volunteers on the front desk need a quicker way to check referrals, the folder takes far too long.",
    "A list sorted by surname would help, I will type up the current referrals on Sunday afternoon.",
    "The cold store is making a rattling noise again, and the engineer who fixed it last time has retired.",
    "The church next door had theirs serviced in the spring, I will ask the warden which firm they used.",
    "Several families have asked for nappies and baby wipes, and we have had none donated since September.",
    "The school fair raised a little for us, we could spend some of it on the sizes that run out first.",
    "The collection point at the library keeps filling up with out of date food, and we have to throw it away.",
    "A clear sign above the box listing the dates we accept would save everybody the trouble of sorting it.",
    "Two of the Saturday volunteers start university in the autumn, and we will be short on the busiest day.",
    "The sixth form has a volunteering scheme, their coordinator said students could sign up for a term at a time.",
    "The car park gets blocked when the delivery lorry arrives, and the neighbours have complained twice.",
    "The driver could come before nine on Wednesdays, when the car park is nearly empty and nobody is parked in.",
    "Our insurance renewal is due next month, and the premium has gone up because of the new freezer.",
    "The community foundation has a small grant for running costs, the deadline for applications is the twentieth.",
    "People keep asking whether we can give out toiletries as well, especially shampoo and toothpaste.",
    "The chemist on the corner said they would put a donation basket by the till if we make a poster for it.",
    "The trolleys are too heavy for some of the older volunteers, and one of them strained her back last week.",
    "The hardware shop sells lighter folding ones, I can bring a catalogue to the next meeting for us to choose.",
    "The spreadsheet of stock has not been updated since the summer, and nobody knows what is in the back room.",
    "A proper count on a quiet afternoon would take three people two hours, I can do Thursday if one more joins me.",
    "The harvest festival collection is coming, and last year we had nowhere to store all the tins.",
    "The scout hut has an empty storeroom until Christmas, their leader said we could borrow it for a few weeks.",
    "A few clients have asked for help with their energy bills, and we are not trained to give that advice.",
    "The citizens advice office runs a drop in session, we could ask them to come here once a month instead.",
    "The newsletter for donors is overdue, and the photographs from the summer appeal have not been used yet.",
    "I will write it this week if everyone sends me a short paragraph about what their team has been doing.",
    "Right, the hall is needed for the toddler group at eleven, so let us stack the chairs and finish there.",
};
const QStringList kFoodBankBackchannels = {"Quite right.", "Oh, great.", "Yes, go on.", "Good idea.", "Ah, yes.", "I will check.", "Oh, that is a shame.", "That might work."};

const QStringList kCanalTrustSentences = {
    "The work party cleared the towpath past the second lock on Sunday, but the brambles are back on the far bank.",
    "The council lends out a hedge cutter with a long reach, we just need somebody with the ticket to use it.",
    "I did the training at the depot two years ago, so I can take it out if someone walks the bank beside me.",
    "The lock gates at the top of the flight are leaking badly, and the pound below drains overnight.",
    "The trust engineer wants photographs of the seals before she comes out, ideally taken when the water is low.",
    "The boat club drains that stretch for inspections in February, I will ask if we can tag along with a camera.",
    "The visitor boat took twelve trips over the bank holiday, and the battery was flat by the last one.",
    "A second battery would cost less than turning people away, the chandlery in town has one on offer this month.",
    "The volunteers' hut has a broken window, and somebody has been sleeping on the benches at night.",
    "The police community officer asked us to report it rather than deal with it, I will give her a ring tomorrow.",
    "Two of the heritage signs along the aqueduct have faded so badly that the maps can hardly be read.",
    "The printer who did the museum panels kept the original files, I will ask him for a price on fresh copies.",
    "The school wants to bring a class for a nature walk in June, and they need a risk assessment from us.",
    "The template from last year's scout visit would do, it only needs the new date and the number of children.",
    "The donation box at the café has not been emptied since Easter, and the lock on it has rusted shut.",
    "The café manager keeps a spare key behind the counter, she said we could come any morning before ten.",
    "The dredging contractor has moved the start date again, and the silt bank by the wharf is getting worse.",
    "Their office told me the barge is stuck on a job up north, they expect it back at the end of the month.",
    "Our public liability cover is due for renewal, and the insurer wants to know how many events we run.",
    "The events calendar on the noticeboard lists them all, I can copy it into the form this evening.",
    "The ducks are being fed so much bread by the bridge that the water there has started to smell.",
    "A little sign asking people to bring peas or oats instead has worked on other canals, I have seen it done.",
    "The newsletter printer has put his prices up, and we send out nearly three hundred copies by post.",
    "Most of the members have email now, we could ask who still wants paper and post only those.",
    "The mooring rings by the old warehouse are loose, and a narrowboat drifted across the channel last week.",
    "The trust's maintenance team can reset them with resin, but they need a request on the online form first.",
    "The history group found a photograph of the wharf crane from nineteen twenty, and they want it on display.",
    "The library has a glass cabinet in the entrance that is empty this summer, I will ask the branch manager.",
    "The open day needs a first aider for the boat trips, and our usual volunteer is away that weekend.",
    "Right, the light is going and the car park closes at six, so let us finish there and carry on by email.",
};
const QStringList kCanalTrustBackchannels = {"Sounds good.", "Oh, lovely.", "Yes, do.", "Fair point.", "Ah, okay.", "I will see.", "Oh, what a pity.", "That could work."};

const QStringList kCyclingClubSentences = {
    "The Sunday ride went out with nineteen riders, and the slower group was back at the café half an hour after the rest.",
    "We could split at the reservoir and let the second group take the flat road home along the valley.",
    "That road floods after heavy rain, so whoever leads it should check the river gauge on the morning.",
    "The gauge is on the county website, I can post the link in the group chat on Saturday evening.",
    "Two of the new members turned up without lights last week, and it was nearly dark by the time we got back.",
    "The bike shop on the high street gives our members ten percent off, we should tell people that when they join.",
    "The club jerseys have arrived, but the medium sizes came up small and eight people want to swap them.",
    "The supplier will take them back if the tags are still on, I will collect them at the next club night.",
    "The council is resurfacing the hill out of the village in May, and the diversion adds six miles to the loop.",
    "The lane past the quarry avoids it, though the cattle grid at the top is lethal when it is wet.",
    "The junior coaching sessions need two more qualified leaders, or we will have to cap the numbers at twelve.",
    "British coaching courses run every month in the city, the club could pay the fee for anyone who signs up.",
    "The sportive in September needs marshals at every junction, and we promised the organisers fifteen people.",
    "Put a sign-up sheet on the noticeboard at the clubhouse and I will chase the names that are missing.",
    "The track pump in the clubhouse has gone missing again, and the floor pump has a split hose.",
    "A replacement hose costs a few pounds online, I can fit it on Thursday before the turbo session starts.",
    "The turbo sessions are full every week now, and people are asking whether we could add a second evening.",
    "The hall is free on Mondays after seven, the caretaker said he would lock up if we finish by nine.",
    "The membership fees have not gone up for four years, and the insurance went up again this spring.",
    "A small rise of five pounds would cover it, we can put it to the vote at the general meeting in March.",
    "The photographs from the coast ride are lovely, and the local paper asked if they could print a few.",
    "We need permission from anyone whose face is clearly visible, I will email the people in the group shot.",
    "The cafe at the top of the pass has changed hands, and the new owners do not open until ten.",
    "The farm shop in the next village opens at nine and has a big yard where we can lean the bikes.",
    "A rider came off on the gravel at the bottom of the descent, and the first aid kit had no large dressings.",
    "I will restock the kit from the pharmacy and put a list of its contents inside the lid this time.",
    "The club website still shows last year's ride calendar, and a visitor turned up for a ride that no longer exists.",
    "My nephew built the site and he can update it, he just needs the new calendar as a spreadsheet.",
    "The end of season dinner needs a venue, and the pub we used last year has closed its function room.",
    "Right, the clubhouse alarm sets itself at ten, so let us leave the rest for the next meeting.",
};
const QStringList kCyclingClubBackchannels = {"Sounds fair.", "Oh, brilliant.", "Yes, please.", "Makes sense.", "Ah, right.", "I can ask.", "Oh, that is annoying.", "That should do."};

const QStringList kNewsletterSentences = {
    "The spring issue of the newsletter is twelve pages this time, and we still have two pages with nothing on them.",
    "The primary school sent a piece about their garden, it would fill a page with the photographs they took.",
    "Their photographs are lovely, but half of them show children's faces and we have no consent forms for those.",
    "The head teacher keeps the forms in the office, I can ring her tomorrow and ask which ones are cleared.",
    "The printer has put the price up by nine percent, and the advertising barely covered the last issue.",
    "The garage on the main road wanted a quarter page last year, we never sent them the rates in the end.",
    "Delivery is the bigger problem, three of our volunteers have stopped and nobody covers the new estate.",
    "The estate has its own residents' group, they might take a bundle each month and share it out between them.",
    "Several readers wrote in about the bus timetable, and the one we printed in winter is already out of date.",
    "The bus company publishes changes four weeks ahead, so we could print a note with the website instead of the times.",
    "The crossword setter is moving away in the summer, and people always tell us it is the first thing they read.",
    "My neighbour sets puzzles for a magazine, she might do one for us if we promise her a credit at the bottom.",
    "The parish council wants a full page for the planning consultation on the field behind the church.",
    "A full page is fine if they send it by the fifteenth, and the text has to be shorter than last time.",
    "We had a complaint that the print is too small, and an older reader said she needs a magnifier for the listings.",
    "We could set the listings a size larger and drop the border around each box, that would save the space.",
    "The online version had four hundred visits in March, mostly from people who have moved out of the village.",
    "We could ask those readers for a small donation, a button on the page would not cost us anything.",
    "The history column is running out of material, the society has sent us everything from their archive.",
    "The old people's home has residents with wonderful stories, someone could record a few and write them up.",
    "The proof reading took three evenings last time, and we still printed the wrong date for the jumble sale.",
    "Two people should read each page, and the dates should be checked against the hall booking diary.",
    "The hall diary is kept by the caretaker, and he only updates it when he remembers on a Friday.",
    "The booking secretary has a spreadsheet that is always right, I will ask her to share it with us.",
    "The cover photograph for the spring issue has to be chosen this week, and we have thirty entries.",
    "The bluebells in the churchyard would be a good choice, unless the blossom on the green is better.",
    "The bank charges for the newsletter account went up in January, and we only pay in a few cheques a year.",
    "The credit union in town has a free account for community groups, I can pick up the forms on Monday.",
    "The deadline for contributions is the twentieth, and we should remind the clubs in the next parish email.",
    "Right, the hall heating goes off at nine, so let us leave the budget for the next meeting.",
};
const QStringList kNewsletterBackchannels = {"Fair enough.", "Oh, nice.", "Yes, go on.", "Good idea.", "Ah, I see.", "I can try.", "Oh, that is a shame.", "That might do."};

const QStringList kTenantsSentences = {
    "The lift in the north block has been out of order for nine days, and the engineer still has no date for the part.",
    "Several older residents on the top floors have not been out since, and one of them missed a hospital appointment.",
    "The housing office promised a temporary stair climber, but nobody has seen it and the phone line just rings.",
    "I will write to the director today and copy in our councillor, a letter tends to get an answer faster than a call.",
    "The bins behind the south block overflow every weekend, and the foxes spread the rubbish across the car park.",
    "The council could move the collection to Monday morning, we asked once before and they said they would look at it.",
    "The new entry system on the main door keeps letting people in without a fob, the lock does not catch properly.",
    "The contractor left a number for faults, I reported it on Tuesday and they said someone would come within a week.",
    "The drying room on the ground floor smells of damp again, and the extractor fan only works on the lowest setting.",
    "My brother is an electrician and he said the fan probably needs a new switch, but the landlord has to agree first.",
    "The children's play area needs new safety surfacing, the old rubber tiles have lifted and a boy tripped last week.",
    "There is a grant from the housing trust for exactly that, the form is short but it needs three quotes attached.",
    "The annual general meeting is in October, and we still need someone to stand as treasurer when Margaret steps down.",
    "I could do it for a year if someone shows me the accounts, I kept the books for the playgroup for a long time.",
    "The noise from the flat above the launderette has been going on until two in the morning, most nights this month.",
    "The mediation service is free and they are very good, we could offer it to both households before anyone complains.",
    "The parking permits are being renewed in January, and the new rules only allow one car for each flat.",
    "Families with a carer who visits every day should be able to apply for a second permit, I will ask about it.",
    "The communal garden was lovely this summer, and the sunflowers by the fence grew taller than the shed.",
    "The volunteers would like a water butt and a lockable box for the tools, the old ones were taken in August.",
    "Our newsletter went out late because the printer at the library was broken for the whole of last week.",
    "We could send it by email to those who prefer that, and only print copies for the people who asked for paper.",
    "The rent increase letter arrived with only three weeks' notice, and I am sure the agreement says a month.",
    "The advice centre can check the wording of the tenancy, they have a drop in session on Wednesday afternoons.",
    "The window cleaners missed the east side again, and the landlord still charges everyone the full amount for it.",
    "We should ask for a breakdown of the service charge, line by line, before the new year's figures are set.",
    "The community room is booked for the coffee morning on Saturday, but the urn has a crack in the lid.",
    "I have a spare urn in my garage from the church hall sale, I will bring it over on Friday evening.",
    "The fire doors on the second floor are wedged open with chairs, and the safety inspection is next month.",
    "Right, the caretaker wants to lock the community room at eight, so let us stop there for tonight.",
};
const QStringList kTenantsBackchannels = {"That is fair.", "Oh, good.", "Yes, do that.", "Good thinking.", "Ah, right.", "I will check.", "Oh, that is awful.", "That could help."};

const QStringList kMuseumSentences = {
    "The damp in the back store has come back, and two of the wooden toys from the Victorian display have spots of mould.",
    "The conservator in the city can look at them next month, but she charges for the visit whether or not she treats anything.",
    "We could move the toys to the office upstairs for now, it stays dry and the temperature hardly changes in a day.",
    "The office has the sun on it all afternoon, so they would need a box with a lid and a label asking people not to open it.",
    "The school party on Thursday is sixty children in two groups, and the trail sheets we printed last year ran out by lunch.",
    "I can print a hundred more at the library, they let volunteers use the machine for free before ten in the morning.",
    "The donation box by the door was forced open again on Sunday, although the thief only got a few coins out of it.",
    "The insurance says we need a box fixed to the wall, and the man who did the shelves said he could do it on Saturday.",
    "The oral history recordings are still on the old cassette tapes, and the machine we play them on is starting to chew them.",
    "The university has a digitising service for community archives, and last spring they did the parish records at no charge.",
    "The new label printer makes the text too small for the cases on the bottom shelf, visitors have to kneel to read them.",
    "Larger labels on the front edge of the shelf would do it, the schools always ask us for something the children can read.",
    "The rota has nobody on Wednesday afternoons in March, and we promised the walking group we would be open for their tea stop.",
    "My sister has just retired and she asked about volunteering, she could start with the Wednesdays if somebody shows her the till.",
    "The roof over the mill room leaked in the storm, and the water ran down the wall right beside the old map of the valley.",
    "The trustees have a small repairs budget, but a roofer will want scaffolding and that alone costs more than the budget.",
    "The map should come off the wall this week whatever happens, and we can keep it flat on the big table in the archive.",
    "The lottery fund has a heritage grant that covers buildings, the next round closes at the end of January.",
    "The application needs photographs of the damage and a quote, so we should get the roofer out before Christmas.",
    "The gift shop made more in December than in the whole of the summer, mostly from the tea towels and the calendar.",
    "We could do a second calendar next year with the old photographs of the harbour, people kept asking if there was one.",
    "The photographs belong to the family who gave them to us, so we would need their permission before printing anything.",
    "The visitor book has several comments about the toilets, and one family said the baby changing table was broken.",
    "The changing table only needs a new hinge, I can pick one up at the hardware shop on my way in tomorrow.",
    "The website still shows the summer opening hours, and a couple came all the way from the coast on a Monday when we were shut.",
    "Our treasurer's son looks after the website, he only needs an email with the new hours and a photograph for the front page.",
    "The talk on the shipwrecks sold out in two days, and there were people standing at the back of the hall all evening.",
    "The speaker offered to come back in the spring, we could hold it in the church next door where there is more room.",
    "The vicar would want a donation for the heating, which seems fair, and we can still sell the tickets from the front desk.",
    "Right, the alarm company needs the building locked by six, so we will pick up the rota by email.",
};
const QStringList kMuseumBackchannels = {"Seems fair.", "Oh, lovely.", "Yes, let us.", "Good point.", "Ah, okay.", "I can look.", "Oh, what a pity.", "That would work."};

const QStringList kFloodWardenSentences = {
    "The river came up over the towpath twice last week, and the gauge by the old mill read higher than it did in the spring.",
    "The council sent the new sandbags on Friday, but they left them at the school instead of the store behind the pub.",
    "I can take the trailer round on Saturday morning and move them, if someone comes to help me lift them off.",
    "The sandbags are heavier than they look when they are wet, so we should stack them on pallets under the tarpaulin.",
    "The warning texts from the agency came through at three in the morning, and half the street never saw them.",
    "We could ring the older residents on the list ourselves, a phone call wakes people where a text does not.",
    "The list has not been updated since the summer, and at least four of the numbers on it no longer work.",
    "I will knock on doors along Mill Lane this weekend and ask everyone to check their details for us.",
    "The drain at the bottom of Church Street was blocked with leaves again, and the water ran straight into two gardens.",
    "The highways team only clears it once a year, but they said they would come sooner if we report it each time.",
    "The new flood gate on the bridge needs two people to close it, and the key is kept at the post office.",
    "The post office shuts at one on Saturdays, so we need a second key with somebody who lives close to the river.",
    "My neighbour has offered to keep one, he is retired and he is nearly always at home in the evenings.",
    "The insurance company wants photographs of every property that flooded before they will send anyone out.",
    "We could put a short guide on the village website, explaining what to photograph and which forms to fill in.",
    "The pumps we borrowed from the fire station have to go back by the end of the month, and one of them has a split hose.",
    "The hose can be repaired at the garage on the main road, they did the same for the football club last winter.",
    "The grant from the water company covers new equipment, but the form asks for a plan signed by the parish clerk.",
    "The clerk is away until the middle of January, so the deadline will be tight unless her deputy can sign it.",
    "The school wants to teach the children about the river, and they asked if one of us could give a short talk.",
    "I used to teach geography, so I would be happy to do it, as long as someone else brings the maps and the photographs.",
    "The footpath by the weir is still closed, and walkers keep climbing over the fence because there is no diversion sign.",
    "A sign at each end of the path would do it, the ranger said she has a few spare ones in the depot.",
    "The camera on the bridge stopped sending pictures on Tuesday, and without it we cannot see the level from home.",
    "The battery probably needs changing, the company said it would last two years and it has been nearly three.",
    "The village hall has agreed to be the rest centre again, but the heating there takes hours to warm the room up.",
    "We should keep a few blankets and a kettle in the cupboard by the stage, in case the power goes off as well.",
    "The training evening with the emergency planning officer is on the second Thursday of next month.",
    "It would be good if every warden came, even the ones who joined last year and have not done the course.",
    "Right, the hall has to be empty by nine for the cleaners, so let us finish the rest by email.",
};
const QStringList kFloodWardenBackchannels = {"That is true.", "Oh, brilliant.", "Yes, please.", "Good shout.", "Ah, got it.", "I could ask.", "Oh, that is a pity.", "That sounds fine."};

const QStringList kCarSchemeSentences = {
    "Three of our volunteer drivers have stopped this autumn, and the hospital runs on Tuesdays are now short of cars.",
    "Most of the Tuesday trips are to the eye clinic, and those patients cannot drive home after the drops anyway.",
    "I could do two Tuesdays a month, as long as the pick-ups are not before eight, I take my grandson to school first.",
    "The booking line rings at the chemist's, and the pharmacist says she cannot keep taking messages for us at the counter.",
    "An answerphone on a cheap mobile would do, and whoever is on duty that week listens to it twice a day.",
    "The mileage rate has not changed in four years, and with petrol where it is the drivers are paying to help.",
    "The parish council said they might raise the grant, but they want to see how many trips we did last year first.",
    "The trip book for January to June is missing, I think it went into the recycling when the surgery cleared its shelves.",
    "The drivers all keep their own notes for the mileage claims, so we could rebuild most of it from those.",
    "The insurance company asked again whether any driver is over seventy-five, and two of ours will be next year.",
    "They only need a letter from the doctor each year, it is not a test, but we should warn them before the renewal.",
    "The wheelchair that folds into a boot came back from the loan store with a broken brake, and it was not us who broke it.",
    "A lady in Station Road asked whether we would take her husband to the day centre every week instead of the council bus.",
    "The day centre is outside our area, but it is only a mile past the boundary, so I would say yes to that one.",
    "We ought to write down where the boundary is, because every new driver asks and everybody gives a different answer.",
    "The leaflets still show the old phone number, and the printer wants the new version by the end of next week.",
    "I will draft it tonight and send it round, it only needs the number changing and the photograph of the old car taken out.",
    "The supermarket gave us a collection tin at the checkout, and it raised more in a month than the raffle did all year.",
    "The trustees meet in February, and we need somebody to stand as treasurer, because John is moving away in the spring.",
    "I kept the books for the bowls club for years, so I could do it for a while until someone younger comes along.",
    "The driver's handbook says nothing about dogs, and last week a passenger brought a large one without asking.",
    "A guide dog is always fine, but anything else the driver should be asked first when the trip is booked.",
    "The hospital car park has put its charges up again, and our drivers sit there waiting for two hours at a time.",
    "The volunteer office at the hospital can give us passes, but only if we apply for each driver with a photograph.",
    "The new volunteer from the quiz night has done all his checks, he only needs a ride along with someone experienced.",
    "He could come with me on Thursday, I have two trips to the surgery and one to the physiotherapy unit in town.",
    "Several passengers have asked to pay by card, but a reader costs money every month and most trips are under ten pounds.",
    "A donation envelope in each car is simpler, and people can give what they like without the driver handling cash.",
    "The newsletter from the county association says there is free training on helping people in and out of cars.",
    "Right, the room is booked for the youth group at eight, so let us leave the rest for the next meeting.",
};
const QStringList kCarSchemeBackchannels = {"Seems sensible.", "Oh, how kind.", "Yes, do that.", "Fair enough.", "Ah, I see.", "I could ring them.", "Oh, that is a nuisance.", "That would do."};

// Each set's talk by its number (MeetingCase::texts).
const QStringList& sentencesOf(int texts)
{
    static const QStringList* const all[] = {&kSentences, &kOtherSentences, &kStandUpSentences, &kClinicSentences, &kTheatreSentences, &kHotelSentences,
                                             &kWorkshopSentences, &kBrigadeSentences, &kRadioSentences, &kRescueSentences,
                                             &kLighthouseSentences, &kFerrySentences, &kBakerySentences, &kBeekeepingSentences, &kSailingSentences,
                                             &kAllotmentSentences, &kFootballSentences, &kLibrarySentences, &kSchoolTripSentences, &kConcertSentences,
                                             &kRepairCafeSentences, &kSwimmingClubSentences, &kFoodBankSentences, &kCanalTrustSentences,
                                             &kCyclingClubSentences, &kNewsletterSentences, &kTenantsSentences, &kMuseumSentences,
                                             &kFloodWardenSentences, &kCarSchemeSentences};
    return *all[std::clamp<std::size_t>(std::size_t(std::max(texts, 0)), 0, std::size(all) - 1)];
}

const QStringList& backchannelsOf(int texts)
{
    static const QStringList* const all[] = {&kBackchannels, &kOtherBackchannels, &kStandUpBackchannels, &kClinicBackchannels, &kTheatreBackchannels, &kHotelBackchannels,
                                             &kWorkshopBackchannels, &kBrigadeBackchannels, &kRadioBackchannels, &kRescueBackchannels,
                                             &kLighthouseBackchannels, &kFerryBackchannels, &kBakeryBackchannels, &kBeekeepingBackchannels, &kSailingBackchannels,
                                             &kAllotmentBackchannels, &kFootballBackchannels, &kLibraryBackchannels, &kSchoolTripBackchannels, &kConcertBackchannels,
                                             &kRepairCafeBackchannels, &kSwimmingClubBackchannels, &kFoodBankBackchannels,
                                             &kCanalTrustBackchannels, &kCyclingClubBackchannels, &kNewsletterBackchannels, &kTenantsBackchannels,
                                             &kMuseumBackchannels, &kFloodWardenBackchannels, &kCarSchemeBackchannels};
    return *all[std::clamp<std::size_t>(std::size_t(std::max(texts, 0)), 0, std::size(all) - 1)];
}

bool run(const QString& program, const QStringList& givenArguments)
{
    // sox dithers with a random seed when it reduces the bit depth (the phone line's 8 bits):
    // without dither and in repeatable mode every machine makes the same meeting.
    return runTool(program, program == "sox" ? QStringList{"-D", "-R"} + givenArguments : givenArguments);
}

const QStringList kFloatRaw = {"-t", "raw", "-r", "16000", "-e", "floating-point", "-b", "32", "-c", "1"};

// sox's input: a file of this process's own, so a plain write.
bool writeFloats(const QString& path, const std::vector<float>& samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const auto bytes = qint64(samples.size() * sizeof(float));
    return file.write(reinterpret_cast<const char*>(samples.data()), bytes) == bytes && file.flush();
}

QString keyOf(const QStringList& parts)
{
    return QString::fromLatin1(QCryptographicHash::hash(parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

bool audible(float v) { return std::fabs(v) > 0.01f; }

void trim(std::vector<float>& samples)
{
    const auto first = std::find_if(samples.begin(), samples.end(), audible);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), audible).base();
    if (first >= last) {
        samples.clear();
        return;
    }
    samples = std::vector<float>(first, last);
}

}  // namespace

namespace {

struct Half {
    const char* name;
    TestVoice man1, man2, woman1, woman2, third;
    std::uint32_t seed;
    int texts = 0;
};

// The same kinds of meeting for every half.
std::vector<MeetingCase> casesOf(std::initializer_list<Half> halves)
{
    std::vector<MeetingCase> all;
    for (const Half& h : halves) {
        const std::string half = h.name;
        const std::vector<MeetingSpeaker> four = {{h.man1}, {h.woman1}, {h.man2}, {h.woman2}};
        all.push_back({"two men", half, {{h.man1}, {h.man2}}, 180, 2, 8, 0, {}, false, h.seed + 1});
        all.push_back({"two women", half, {{h.woman1}, {h.woman2}}, 180, 2, 8, 0, {}, false, h.seed + 2});
        all.push_back({"four, short turns", half, four, 600, 1, 4, 0.2, {}, false, h.seed + 3});
        all.push_back({"four, noise 15 dB", half, four, 600, 1, 4, 0.2, 15.0, false, h.seed + 3});
        std::vector<MeetingSpeaker> onePhone = four;
        onePhone[2].phone = true;
        all.push_back({"four, one on a phone", half, onePhone, 600, 1, 4, 0.2, {}, false, h.seed + 3});
        all.push_back({"four, phone bridge", half, four, 600, 1, 4, 0.2, {}, true, h.seed + 3});
        MeetingSpeaker quiet = {h.third};
        quiet.gainDb = -12;
        all.push_back({"levels 12 dB apart", half, {{h.man1}, quiet, {h.woman1}}, 240, 2, 8, 0.1, {}, false, h.seed + 4});
        all.push_back({"one speaker", half, {{h.third}}, 300, 2, 8, 0, {}, false, h.seed + 5});
        MeetingSpeaker local = {h.man2};
        local.microphone = true;
        all.push_back({"mic and system mixed", half, {local, {h.woman2}, {h.third}}, 240, 1, 6, 0.15, {}, false, h.seed + 6});
    }
    for (MeetingCase& c : all)
        for (const Half& h : halves)
            if (c.half == h.name)
                c.texts = h.texts;
    return all;
}

}  // namespace

// Same-sex pairs a few steps of pitch apart, so that pitch alone does not tell them apart.
std::vector<MeetingCase> MeetingTestSet::cases()
{
    return casesOf({
        {"tuning", {"en-us+m1", 42, 165}, {"en-us+m4", 50, 155}, {"en-us+f2", 60, 160}, {"en-us+f4", 66, 170}, {"en-us+m3", 35, 150}, 11},
        {"held-out", {"en-us+m2", 45, 160}, {"en-us+m6", 38, 170}, {"en-us+f1", 62, 165}, {"en-us+f5", 56, 155}, {"en-us+m7", 55, 165}, 29},
    });
}

std::vector<MeetingCase> MeetingTestSet::validationCases()
{
    return casesOf({
        {"validation", {"en-us+m5", 44, 158}, {"en-us+m8", 52, 167}, {"en-us+f3", 61, 163}, {"en-us+Annie", 57, 158}, {"en-us+Gene", 40, 155}, 53, 1},
    });
}

namespace {

struct ShortHalf {
    const char* name;
    TestVoice man[3], woman[3];  // the third of each with an accent of its own
    std::uint32_t seed;
    int texts = 0;
};

// The same kinds of exchange for every half: turns of 2-5 s, a backchannel now and then.
std::vector<MeetingCase> shortCasesOf(std::initializer_list<ShortHalf> halves)
{
    std::vector<MeetingCase> all;
    for (const ShortHalf& h : halves) {
        const auto exchange = [&](const char* name, std::vector<MeetingSpeaker> speakers, double seconds, std::uint32_t seed) {
            MeetingCase c{name, h.name, std::move(speakers), seconds, 2, 5, 0.1, {}, false, h.seed + seed, h.texts};
            c.clipSentences = 4;
            return c;
        };
        all.push_back(exchange("short: man and woman", {{h.man[0]}, {h.woman[0]}}, 32, 1));
        all.push_back(exchange("short: two men", {{h.man[0]}, {h.man[1]}}, 40, 2));
        all.push_back(exchange("short: two women", {{h.woman[0]}, {h.woman[1]}}, 45, 3));
        all.push_back(exchange("short: three, mixed accents", {{h.man[2]}, {h.woman[0]}, {h.man[1]}}, 42, 4));
        all.push_back(exchange("short: two women and a man", {{h.woman[1]}, {h.woman[2]}, {h.man[0]}}, 50, 5));
        all.push_back(exchange("short: four", {{h.man[0]}, {h.woman[0]}, {h.man[1]}, {h.woman[1]}}, 44, 6));
        MeetingCase noisy = exchange("short: four, noise 15 dB", {{h.man[2]}, {h.woman[2]}, {h.man[1]}, {h.woman[1]}}, 55, 7);
        noisy.noiseSnrDb = 15.0;
        all.push_back(noisy);
        MeetingCase bridge = exchange("short: three, phone bridge", {{h.man[0]}, {h.woman[1]}, {h.man[2]}}, 50, 8);
        bridge.phoneBridge = true;
        all.push_back(bridge);
        MeetingSpeaker caller = {h.man[2]};
        caller.phone = true;
        all.push_back(exchange("short: four, one on a phone", {{h.man[0]}, {h.woman[2]}, caller, {h.woman[0]}}, 58, 9));
    }
    return all;
}

}  // namespace

std::vector<MeetingCase> MeetingTestSet::shortCases()
{
    return shortCasesOf({
        // The third "woman" of the tuning half is en-gb's own voice, a man's (plain en-gb ignores
        // the variant): its exchanges have one woman fewer than their names say.
        {"tuning",
         {{"en-us+m1", 42, 165}, {"en-gb-scotland+m4", 48, 160}, {"en-gb-x-rp+m3", 38, 172}},
         {{"en-us+f2", 60, 160}, {"en-029+f4", 64, 166}, {"en-gb+f1", 58, 155}},
         101},
        {"held-out",
         {{"en-us+m2", 45, 160}, {"en-gb-x-gbclan+m6", 40, 166}, {"en-us-nyc+m7", 52, 170}},
         {{"en-us+f1", 62, 165}, {"en-gb-scotland+f5", 57, 158}, {"en-gb-x-rp+f2", 66, 168}},
         131},
    });
}

// Made after the engine's rules for short exchanges were set, and run once blind.
std::vector<MeetingCase> MeetingTestSet::shortValidationCases()
{
    return shortCasesOf({
        {"validation",
         {{"en-gb-x-gbcwmd+m2", 44, 162}, {"en-029+m5", 50, 168}, {"en-gb-scotland+m7", 40, 158}},
         {{"en-us-nyc+f3", 63, 164}, {"en-gb-x-gbclan+f4", 58, 160}, {"en-029+f5", 66, 170}},
         211, 2},
    });
}

namespace {

// A set of both kinds: its long meetings, then its short exchanges.
std::vector<MeetingCase> bothKinds(const Half& meetings, const ShortHalf& exchanges)
{
    std::vector<MeetingCase> all = casesOf({meetings});
    const std::vector<MeetingCase> more = shortCasesOf({exchanges});
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

}  // namespace

// A second validation set, made after the first one had been looked at: voices, texts and seeds
// of its own again, the long meetings and the short exchanges together, run once blind.
std::vector<MeetingCase> MeetingTestSet::secondValidationCases()
{
    return bothKinds({"validation 2", {"en-us+Andy", 46, 160}, {"en-gb-x-rp+david", 40, 168}, {"en-us+linda", 63, 162}, {"en-gb-x-rp+belinda", 58, 170},
                      {"en-us+paul", 52, 157}, 71, 3},
                     {"validation 2",
                      {{"en-us+max", 45, 164}, {"en-gb-x-rp+edward", 50, 158}, {"en-gb-scotland+rob", 42, 166}},
                      {{"en-us+Alicia", 62, 161}, {"en-gb-scotland+steph", 57, 167}, {"en-029+Andrea", 65, 159}},
                      251, 3});
}

// A third validation set, made when the rules for short exchanges were about to be fixed, before
// any run of the engine on it: voices, texts and seeds of its own once more, run once blind.
std::vector<MeetingCase> MeetingTestSet::thirdValidationCases()
{
    return bothKinds({"validation 3", {"en-us+john", 44, 162}, {"en-gb-x-rp+Michael", 50, 157}, {"en-us+steph2", 60, 165},
                      {"en-gb-x-gbclan+aunty", 55, 160}, {"en-gb-scotland+Lee", 48, 168}, 83, 4},
                     {"validation 3",
                      {{"en-us+norbert", 46, 163}, {"en-gb+robert", 52, 159}, {"en-029+travis", 42, 167}},
                      {{"en-us+steph3", 61, 162}, {"en-gb-x-rp+shelby", 57, 168}, {"en-us-nyc+anika", 64, 158}},
                      291, 4});
}

// A fourth validation set, made after the third had been looked at and before the next rules for
// short exchanges were fixed: men's voices and texts of its own, seeds of its own. The women's
// voice variants are the third set's (grandma aside, no other female variant was left) at other
// accents, pitches and speeds. Run once blind.
// Its long four-voice meetings read three voices, and rightly so: espeak-ng's plain en-gb accent
// ignores the variant it is given, so "en-gb+benjamin" and "en-gb+grandma" are the same voice
// (the same samples at the same pitch and speed), here 12 pitch steps and 2 words a minute apart.
// Where the phone line sets one of them apart ("four, one on a phone"), all four are found.
std::vector<MeetingCase> MeetingTestSet::fourthValidationCases()
{
    return bothKinds({"validation 4", {"en-us+Mario", 46, 161}, {"en-gb+benjamin", 50, 158}, {"en-gb+grandma", 62, 160},
                      {"en-us+aunty", 58, 166}, {"en-gb-x-rp+Gene2", 47, 164}, 97, 5},
                     {"validation 4",
                      {{"en-us+caleb", 45, 163}, {"en-gb-x-gbclan+edward2", 51, 158}, {"en-gb-scotland+Hugo", 43, 167}},
                      {{"en-us+anika", 60, 163}, {"en-gb-x-rp+steph3", 57, 160}, {"en-029+shelby", 65, 168}},
                      331, 5});
}

// A fifth validation set, made after the fourth had been looked at and before the next rules were
// fixed: men's voices, texts and seeds of its own. The men are variants no set had used, none
// with the plain en-gb accent (it drops a variant and speaks with its own voice). The women are
// earlier sets' variants at accents, pitches and speeds none of them used. Run once blind.
std::vector<MeetingCase> MeetingTestSet::fifthValidationCases()
{
    return bothKinds({"validation 5", {"en-us+pedro", 44, 163}, {"en-gb-x-rp+miguel", 50, 158}, {"en-us-nyc+linda", 52, 167},
                      {"en-gb-x-gbcwmd+steph", 64, 161}, {"en-gb-scotland+iven4", 47, 165}, 113, 6},
                     {"validation 5",
                      {{"en-us+marcelo", 48, 162}, {"en-gb-x-gbcwmd+sandro", 52, 159}, {"en-029+pablo", 45, 166}},
                      {{"en-us-nyc+belinda", 50, 158}, {"en-gb-scotland+Alicia", 44, 161}, {"en-029+Annie", 60, 163}},
                      373, 6});
}

// A sixth validation set, made after the fifth had been looked at and before the next rules were
// fixed: men's voices, texts and seeds of its own. The men are variants no set had used, none
// with the plain en-gb accent (it drops a variant and speaks with its own voice). The women are
// earlier sets' variants at accents, pitches and speeds none of them used. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::sixthValidationCases()
{
    return bothKinds({"validation 6", {"en-gb-x-gbclan+gustave", 45, 162}, {"en-us+ed", 42, 158}, {"en-gb-x-gbcwmd+Andrea", 50, 164},
                      {"en-us-nyc+steph2", 62, 159}, {"en-gb-scotland+michel", 58, 166}, 151, 7},
                     {"validation 6",
                      {{"en-us-nyc+Storm", 62, 161}, {"en-gb-x-rp+Marco", 44, 157}, {"en-029+klatt5", 48, 165}},
                      {{"en-gb-x-gbclan+linda", 58, 160}, {"en-gb-x-rp+anika", 38, 163}, {"en-gb-scotland+belinda", 55, 158}},
                      389, 7});
}

// A seventh validation set, made after the sixth had been looked at and before the next rules
// were fixed: men's voices, texts and seeds of its own. The men are variants no set had used, none
// with the plain en-gb accent (it drops a variant and speaks with its own voice). Few female
// variants are left unused, so the women are earlier sets' variants at accents, pitches and speeds
// none of them used. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::seventhValidationCases()
{
    return bothKinds({"validation 7", {"en-gb-x-rp+boris", 58, 161}, {"en-us+klatt4", 44, 157}, {"en-gb-x-gbcwmd+Alicia", 48, 158},
                      {"en-us-nyc+aunty", 52, 158}, {"en-gb-scotland+Nguyen", 42, 166}, 163, 8},
                     {"validation 7",
                      {{"en-us-nyc+quincy", 60, 163}, {"en-gb-x-gbclan+klatt2", 52, 159}, {"en-gb-scotland+Mike", 66, 167}},
                      {{"en-gb-x-rp+Annie", 50, 164}, {"en-us+shelby", 62, 166}, {"en-gb-scotland+f3", 54, 165}},
                      409, 8});
}

// An eighth validation set, made after the seventh had been looked at and before the next rules
// were fixed: men's voices, texts and seeds of its own. The men are variants no set had used, none
// with the plain en-gb accent (it drops a variant and speaks with its own voice); few were left,
// so the long meetings and the short exchanges share some of them, or near twins of them, at other
// accents, pitches and speeds (the two kinds never meet). Few female variants are left unused, so
// the women are earlier sets' variants at accents, pitches and speeds none of them used. To be run
// once blind.
std::vector<MeetingCase> MeetingTestSet::eighthValidationCases()
{
    return bothKinds({"validation 8", {"en-gb-scotland+adam", 44, 163}, {"en-gb-x-gbclan+Henrique", 74, 158}, {"en-gb-x-rp+f3", 54, 167},
                      {"en-us-nyc+f1", 54, 161}, {"en-us-nyc+klatt3", 60, 164}, 181, 9},
                     {"validation 8",
                      {{"en-029+klatt", 47, 162}, {"en-gb-scotland+Diogo", 71, 160}, {"en-gb-x-gbcwmd+klatt3", 55, 168}},
                      {{"en-gb-x-gbcwmd+shelby", 46, 159}, {"en-gb-x-rp+f5", 57, 163}, {"en-gb-x-gbclan+Annie", 44, 166}},
                      431, 9});
}

// A ninth validation set, made after the eighth had been looked at and before the next rules were
// fixed: texts and seeds of its own. Of the men's variants no set had used, only two speak like a
// person at the others' level, and one more is a near twin of earlier ones; the other men are
// earlier sets' variants at accents, pitches and speeds none of them used. The long meetings and
// the short exchanges share one of the unused variants at other accents, pitches and speeds (the
// two kinds never meet). Few female variants are left unused, so the women are earlier sets'
// variants at accents, pitches and speeds none of them used. No voice has the plain en-gb accent,
// which drops the variant it is given. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::ninthValidationCases()
{
    return bothKinds({"validation 9", {"en-gb-x-rp+kaukovalta", 44, 161}, {"en-us-nyc+iven3", 40, 166}, {"en-us-nyc+f4", 64, 159},
                      {"en-gb-x-rp+steph", 56, 163}, {"en-029+Mario", 48, 164}, 193, 10},
                     {"validation 9",
                      {{"en-gb-scotland+klatt6", 62, 165}, {"en-us-nyc+michel", 56, 166}, {"en-gb-x-gbcwmd+kaukovalta", 50, 158}},
                      {{"en-gb-scotland+Annie", 46, 160}, {"en-gb-x-gbclan+Alicia", 38, 167}, {"en-029+aunty", 62, 161}},
                      457, 10});
}

// A tenth validation set, made after the ninth had been looked at and before the next rules were
// fixed: texts and seeds of its own. Of the men's variants no set had used, only one speaks like a
// person at the others' level; the long meetings and the short exchanges share it at other
// accents, pitches and speeds (the two kinds never meet). The other men are earlier sets' variants
// at accents, pitches and speeds none of them used. Few female variants are left unused, so the
// women are earlier sets' variants at accents, pitches and speeds none of them used. No voice has
// the plain en-gb accent, which drops the variant it is given. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::tenthValidationCases()
{
    return bothKinds({"validation 10", {"en-gb-scotland+Alex", 44, 167}, {"en-us-nyc+edward", 58, 160}, {"en-gb-x-gbclan+f5", 56, 160},
                      {"en-us-nyc+Annie", 58, 162}, {"en-gb-x-gbcwmd+Michael", 42, 161}, 223, 11},
                     {"validation 10",
                      {{"en-029+Alex", 54, 160}, {"en-us-nyc+travis", 48, 161}, {"en-us-nyc+norbert", 46, 165}},
                      {{"en-gb-x-gbclan+f3", 58, 162}, {"en-gb-x-gbcwmd+f4", 60, 166}, {"en-029+f1", 64, 163}},
                      479, 11});
}

// An eleventh validation set, made after the tenth had been looked at and before the next rule was
// fixed: texts and seeds of its own. Every voice is an earlier set's variant at an accent, pitch
// and speed none of them used (the unused variants do not speak like a person at the others'
// level). No voice has the plain en-gb accent, which drops the variant it is given. To be run once
// blind.
std::vector<MeetingCase> MeetingTestSet::eleventhValidationCases()
{
    return bothKinds({"validation 11", {"en-029+boris", 50, 162}, {"en-us-nyc+Hugo", 44, 165}, {"en-gb-scotland+linda", 60, 161},
                      {"en-gb-x-gbcwmd+belinda", 54, 168}, {"en-us+Marco", 48, 159}, 239, 12},
                     {"validation 11",
                      {{"en-gb-x-rp+Lee", 46, 166}, {"en-us-nyc+robert", 52, 160}, {"en-029+sandro", 43, 164}},
                      {{"en-gb-x-gbcwmd+f2", 58, 159}, {"en-gb-x-gbclan+steph2", 63, 165}, {"en-029+anika", 56, 161}},
                      503, 12});
}

// A twelfth validation set, made after the eleventh had been looked at and before the next rule was
// fixed: texts and seeds of its own, and once more every voice an earlier set's variant at an
// accent, pitch and speed none of them used, none with the plain en-gb accent. To be run once
// blind.
std::vector<MeetingCase> MeetingTestSet::twelfthValidationCases()
{
    return bothKinds({"validation 12", {"en-us-nyc+pedro", 47, 163}, {"en-gb-x-gbclan+Marco", 50, 160}, {"en-029+steph", 61, 164},
                      {"en-gb-x-rp+aunty", 57, 166}, {"en-gb-scotland+caleb", 45, 161}, 263, 13},
                     {"validation 12",
                      {{"en-gb-x-gbcwmd+john", 48, 163}, {"en-us-nyc+max", 44, 168}, {"en-029+edward", 51, 159}},
                      {{"en-us+belinda", 59, 162}, {"en-gb-x-gbclan+anika", 62, 167}, {"en-us-nyc+f5", 57, 160}},
                      541, 13});
}

// A thirteenth validation set, made after the twelfth had been looked at and before the next rule
// was fixed: texts and seeds of its own, and once more every voice an earlier set's variant at an
// accent, pitch and speed none of them used, none with the plain en-gb accent. To be run once
// blind.
std::vector<MeetingCase> MeetingTestSet::thirteenthValidationCases()
{
    return bothKinds({"validation 13", {"en-029+john", 49, 161}, {"en-gb-scotland+paul", 44, 166}, {"en-us-nyc+Alicia", 60, 163},
                      {"en-gb-x-gbcwmd+linda", 56, 160}, {"en-gb-x-rp+max", 47, 158}, 277, 14},
                     {"validation 13",
                      {{"en-us+edward", 45, 162}, {"en-gb-x-gbclan+norbert", 50, 167}, {"en-029+Andy", 42, 160}},
                      {{"en-gb-x-rp+Alicia", 61, 159}, {"en-029+belinda", 57, 165}, {"en-gb-scotland+aunty", 64, 162}},
                      563, 14});
}

// A fourteenth validation set, made after the thirteenth had been looked at and before the next
// rule was fixed: texts and seeds of its own, and once more every voice an earlier set's variant at
// an accent, pitch and speed none of them used, none with the plain en-gb accent. To be run once
// blind.
std::vector<MeetingCase> MeetingTestSet::fourteenthValidationCases()
{
    return bothKinds({"validation 14", {"en-gb-x-gbcwmd+m8", 46, 164}, {"en-029+Michael", 43, 160}, {"en-gb-scotland+f1", 60, 166},
                      {"en-us-nyc+shelby", 56, 161}, {"en-gb-x-gbclan+pablo", 49, 158}, 291, 15},
                     {"validation 14",
                      {{"en-gb-x-rp+m4", 47, 162}, {"en-us+rob", 44, 167}, {"en-029+m6", 51, 159}},
                      {{"en-gb-x-gbcwmd+f3", 62, 160}, {"en-gb-x-rp+linda", 58, 165}, {"en-us-nyc+steph3", 64, 163}},
                      587, 15});
}

// A fifteenth validation set, made after the fourteenth had been looked at and before the next rule
// was fixed: texts and seeds of its own, and once more every voice an earlier set's variant at an
// accent, pitch and speed none of them used, none with the plain en-gb accent. To be run once
// blind.
std::vector<MeetingCase> MeetingTestSet::fifteenthValidationCases()
{
    return bothKinds({"validation 15", {"en-gb-scotland+m5", 45, 163}, {"en-us-nyc+caleb", 48, 159}, {"en-029+f2", 61, 164},
                      {"en-gb-x-gbclan+steph", 57, 160}, {"en-gb-x-rp+ed", 50, 166}, 301, 16},
                     {"validation 15",
                      {{"en-us-nyc+m8", 46, 161}, {"en-gb-x-gbclan+david", 43, 165}, {"en-gb-x-rp+Mario", 51, 158}},
                      {{"en-gb-x-rp+f4", 60, 162}, {"en-gb-scotland+anika", 56, 167}, {"en-gb-x-gbcwmd+steph2", 63, 159}},
                      601, 16});
}

// A sixteenth validation set, made after the fifteenth had been looked at and before the next rule
// was fixed: texts and seeds of its own, and once more every voice an earlier set's variant at an
// accent, pitch and speed none of them used, none with the plain en-gb accent. To be run once
// blind.
std::vector<MeetingCase> MeetingTestSet::sixteenthValidationCases()
{
    return bothKinds({"validation 16", {"en-gb-x-gbcwmd+Andy", 47, 162}, {"en-us+benjamin", 44, 160}, {"en-us-nyc+Andrea", 59, 165},
                      {"en-gb-x-gbcwmd+Annie", 62, 158}, {"en-029+Denis", 49, 164}, 311, 17},
                     {"validation 16",
                      {{"en-gb-x-gbclan+Jacky", 45, 163}, {"en-gb-x-rp+victor", 50, 159}, {"en-gb-scotland+gustave", 47, 166}},
                      {{"en-029+Alicia", 58, 161}, {"en-us-nyc+grandma", 55, 160}, {"en-gb-x-rp+Andrea", 61, 167}},
                      613, 17});
}

// A seventeenth validation set, made after the sixteenth had been looked at and before the next
// rule was fixed: texts and seeds of its own, and every voice an earlier set's variant at an accent,
// pitch and speed none of them used. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::seventeenthValidationCases()
{
    return bothKinds({"validation 17", {"en-gb-x-rp+adam", 46, 163}, {"en-gb-scotland+miguel", 48, 159}, {"en-us+michel", 58, 166},
                      {"en-gb-x-gbcwmd+quincy", 61, 160}, {"en-us-nyc+klatt", 50, 162}, 317, 18},
                     {"validation 17",
                      {{"en-029+robert", 44, 165}, {"en-gb-x-gbclan+pedro", 49, 161}, {"en-us-nyc+sandro", 46, 158}},
                      {{"en-gb-scotland+Storm", 57, 164}, {"en-gb-x-rp+Diogo", 60, 162}, {"en-029+grandma", 63, 159}},
                      617, 18});
}

// An eighteenth validation set, made after the seventeenth had been looked at and before the next
// rule was fixed: texts and seeds of its own, and no two of its voices sharing one formant table
// or the synthesizer's other voice model. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::eighteenthValidationCases()
{
    return bothKinds({"validation 18", {"en-us+travis", 46, 162}, {"en-gb-x-gbclan+victor", 50, 158}, {"en-gb-x-gbclan+belinda", 60, 165},
                      {"en-029+steph2", 57, 160}, {"en-029+antonio", 48, 163}, 331, 19},
                     {"validation 18",
                      {{"en-gb-x-rp+norbert", 45, 164}, {"en-us+Denis", 50, 160}, {"en-gb-scotland+pablo", 42, 167}},
                      {{"en-gb-x-gbcwmd+aunty", 62, 163}, {"en-us+Andrea", 58, 159}, {"en-029+f3", 65, 166}},
                      631, 19});
}

// A nineteenth validation set, made after the eighteenth had been looked at and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing one formant table or
// the synthesizer's other voice model, none with the plain en-gb accent, and every voice at an
// accent none of the sets gave its variant. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::nineteenthValidationCases()
{
    return bothKinds({"validation 19", {"en-us-nyc+grandpa", 48, 160}, {"en-gb-x-rp+Henrique", 45, 165}, {"en-gb-x-gbclan+f2", 59, 163},
                      {"en-gb-x-rp+grandma", 61, 158}, {"en-029+kaukovalta", 50, 158}, 347, 20},
                     {"validation 19",
                      {{"en-gb-scotland+Jacky", 46, 162}, {"en-us+iven2", 44, 166}, {"en-gb-x-gbcwmd+marcelo", 49, 160}},
                      {{"en-gb-x-gbcwmd+f1", 61, 164}, {"en-gb-x-gbclan+shelby", 57, 161}, {"en-gb-scotland+Andrea", 63, 161}},
                      647, 20});
}

// A twentieth validation set, made after the nineteenth had been looked at and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing one formant table, no
// klatt voice, none with the plain en-gb accent, and every voice at an accent none of the sets
// gave its variant. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::twentiethValidationCases()
{
    return bothKinds({"validation 20", {"en-gb-x-gbcwmd+m6", 47, 161}, {"en-029+m2", 45, 165}, {"en-gb-scotland+f4", 60, 163},
                      {"en-us-nyc+steph", 58, 160}, {"en-gb-scotland+Mario", 50, 159}, 359, 21},
                     {"validation 20",
                      {{"en-gb-x-gbclan+m7", 46, 164}, {"en-gb-x-rp+travis", 49, 160}, {"en-us-nyc+john", 44, 162}},
                      {{"en-029+linda", 62, 158}, {"en-gb-x-gbcwmd+f5", 57, 165}, {"en-gb-x-rp+steph2", 61, 161}},
                      659, 21});
}

// A twenty-first validation set, made after the twentieth had been looked at and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing one formant table, no
// klatt voice, none with the plain en-gb accent, and every voice at an accent none of the sets
// gave its variant. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::twentyFirstValidationCases()
{
    return bothKinds({"validation 21", {"en-gb-scotland+Marco", 46, 162}, {"en-us-nyc+m4", 48, 159}, {"en-gb-x-gbclan+f1", 61, 164},
                      {"en-us+grandma", 57, 160}, {"en-029+Lee", 47, 165}, 373, 22},
                     {"validation 21",
                      {{"en-gb-x-rp+m5", 45, 161}, {"en-us+victor", 49, 163}, {"en-gb-x-gbcwmd+pedro", 44, 158}},
                      {{"en-gb-scotland+f2", 60, 162}, {"en-gb-x-gbcwmd+anika", 58, 166}, {"en-gb-x-gbclan+steph3", 63, 160}},
                      673, 22});
}

// A twenty-second validation set, made after the twenty-first had been run and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing one formant table, no
// klatt voice, none with the plain en-gb accent, and every voice at an accent none of the sets
// gave its variant. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::twentySecondValidationCases()
{
    return bothKinds({"validation 22", {"en-gb-scotland+m1", 47, 160}, {"en-gb-x-gbclan+m3", 45, 164}, {"en-gb-x-rp+f1", 60, 161},
                      {"en-us-nyc+f2", 58, 165}, {"en-gb-x-gbcwmd+Denis", 49, 162}, 383, 23},
                     {"validation 22",
                      {{"en-gb-x-rp+m8", 46, 159}, {"en-us-nyc+antonio", 44, 163}, {"en-us+sandro", 48, 166}},
                      {{"en-gb-x-gbclan+Andrea", 62, 160}, {"en-gb-scotland+steph2", 59, 164}, {"en-029+steph3", 64, 158}},
                      683, 23});
}

// A twenty-third validation set, made after the twenty-second had been run and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing their formant
// frequencies (the twenty-second's two short-exchange women shared them and differed only in the
// formants' strengths), no klatt voice and none with the plain en-gb accent. Every man and three
// of the women are at an accent none of the sets gave their variant; every other woman's variant
// has been heard at every accent, so the last two are at accents they were given before, with
// texts, seeds and company of their own. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::twentyThirdValidationCases()
{
    return bothKinds({"validation 23", {"en-gb-x-rp+Mike", 46, 161}, {"en-029+Storm", 48, 163}, {"en-gb-x-gbclan+grandma", 59, 160},
                      {"en-gb-scotland+shelby", 62, 164}, {"en-gb-x-gbcwmd+Gene", 45, 159}, 397, 24},
                     {"validation 23",
                      {{"en-us+robert", 47, 162}, {"en-gb-x-gbclan+paul", 44, 166}, {"en-us-nyc+Henrique", 49, 158}},
                      {{"en-us+steph", 61, 163}, {"en-gb-x-gbcwmd+f3", 58, 160}, {"en-us-nyc+Alicia", 63, 165}},
                      697, 24});
}

// A twenty-fourth validation set, made after the twenty-third had been run and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing their formant
// frequencies, no klatt voice and none with the plain en-gb accent. Every man and two of the
// women are at an accent none of the sets gave their variant; the other three women are at
// accents they were given before, with texts, seeds and company of their own. To be run once
// blind.
std::vector<MeetingCase> MeetingTestSet::twentyFourthValidationCases()
{
    return bothKinds({"validation 24", {"en-gb-x-rp+Alex", 47, 162}, {"en-gb-x-gbclan+Denis", 45, 165}, {"en-gb-scotland+grandma", 60, 163},
                      {"en-029+Annie", 63, 159}, {"en-us+Michael", 46, 160}, 411, 25},
                     {"validation 24",
                      {{"en-gb-x-gbcwmd+antonio", 48, 164}, {"en-us-nyc+Lee", 45, 161}, {"en-us+boris", 49, 159}},
                      {{"en-gb-x-gbcwmd+steph3", 62, 160}, {"en-gb-x-rp+belinda", 58, 166}, {"en-us-nyc+f4", 61, 162}},
                      711, 25});
}

// A twenty-fifth validation set, made after the twenty-fourth had been run and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing their formant
// frequencies, no klatt voice and none with the plain en-gb accent. Every man and two of the
// women are at an accent none of the sets gave their variant; the other three women are at
// accents they were given before, with texts, seeds and company of their own. To be run once
// blind.
std::vector<MeetingCase> MeetingTestSet::twentyFifthValidationCases()
{
    return bothKinds({"validation 25", {"en-gb-scotland+quincy", 46, 163}, {"en-029+victor", 48, 160}, {"en-gb-scotland+steph3", 61, 162},
                      {"en-gb-x-gbclan+aunty", 59, 165}, {"en-us-nyc+gustave", 47, 158}, 425, 26},
                     {"validation 25",
                      {{"en-gb-x-rp+Jacky", 45, 164}, {"en-us+pablo", 49, 161}, {"en-gb-x-gbcwmd+norbert", 44, 159}},
                      {{"en-gb-x-gbcwmd+grandma", 60, 161}, {"en-us+Andrea", 63, 164}, {"en-gb-x-rp+linda", 58, 160}},
                      725, 26});
}

// A twenty-sixth validation set, made after the twenty-fifth had been run and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing their formant
// frequencies, no klatt voice and none with the plain en-gb accent. Every man is at an accent none
// of the sets gave his variant; every women's variant has been heard at every accent, so the women
// are at accents they were given before, with texts, seeds and company of their own. To be run
// once blind.
std::vector<MeetingCase> MeetingTestSet::twentySixthValidationCases()
{
    return bothKinds({"validation 26", {"en-gb-scotland+marcelo", 47, 161}, {"en-029+ed", 45, 164}, {"en-us-nyc+f3", 60, 162},
                      {"en-gb-x-rp+shelby", 62, 159}, {"en-gb-x-gbclan+kaukovalta", 48, 163}, 439, 27},
                     {"validation 26",
                      {{"en-gb-x-gbcwmd+Alex", 46, 160}, {"en-gb-x-rp+Storm", 49, 165}, {"en-us-nyc+m5", 44, 158}},
                      {{"en-gb-x-gbcwmd+Annie", 61, 163}, {"en-029+f1", 59, 160}, {"en-gb-scotland+belinda", 63, 166}},
                      739, 27});
}

// A twenty-seventh validation set, made after the twenty-sixth had been run and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing their formant
// frequencies, no klatt voice and none with the plain en-gb accent. Every man is at an accent none
// of the sets gave his variant; the women are at accents they were given before, with texts, seeds
// and company of their own. To be run once blind.
std::vector<MeetingCase> MeetingTestSet::twentySeventhValidationCases()
{
    return bothKinds({"validation 27", {"en-gb-x-gbcwmd+travis", 46, 162}, {"en-us+miguel", 48, 159}, {"en-gb-x-gbclan+Alicia", 59, 164},
                      {"en-029+f2", 62, 160}, {"en-us+steph", 61, 163}, 453, 28},
                     {"validation 27",
                      {{"en-gb-x-rp+m2", 45, 161}, {"en-us-nyc+Andy", 47, 165}, {"en-gb-scotland+sandro", 49, 158}},
                      {{"en-gb-x-rp+anika", 63, 159}, {"en-gb-scotland+f4", 60, 162}, {"en-gb-x-gbcwmd+grandma", 58, 166}},
                      753, 28});
}

// A twenty-eighth validation set, made after the twenty-seventh had been run and before the next
// rule was fixed: texts and seeds of its own, no two of its voices sharing their formant
// frequencies, no klatt voice and none with the plain en-gb accent. Every man is at an accent none
// of the sets gave his variant; the women are at accents they were given before, with texts, seeds
// and company of their own. Never run before each turn was given a pitch and pace of its own: its
// exchanges and its long meetings' first three minutes speak so, and it is run once blind.
std::vector<MeetingCase> MeetingTestSet::twentyEighthValidationCases()
{
    return varied(bothKinds({"validation 28", {"en-us-nyc+victor", 45, 160}, {"en-gb-x-gbcwmd+m4", 50, 166}, {"en-us+Andrea", 61, 163},
                      {"en-gb-x-gbclan+f3", 59, 158}, {"en-gb-x-gbclan+Gene", 42, 164}, 467, 29},
                     {"validation 28",
                      {{"en-gb-x-rp+pablo", 47, 162}, {"en-gb-scotland+antonio", 43, 168}, {"en-029+Marco", 51, 157}},
                      {{"en-gb-x-rp+belinda", 60, 165}, {"en-us-nyc+f4", 64, 161}, {"en-gb-scotland+Annie", 58, 167}},
                      767, 29}));
}

namespace {

// A turn's own pitch and pace. espeak-ng's pitch setting moves a voice's F0 by about 9.5% every ten
// steps (measured on its male and female variants from 20 to 80), so 20% either way of the voice's
// F0 is about 24 steps down and 20 up.
TestVoice variedVoice(const TestVoice& voice, std::mt19937& random)
{
    std::uniform_real_distribution<double> factor(0.8, 1.2), pace(140, 175);
    const int steps = int(std::lround(10.0 * std::log(factor(random)) / std::log(1.095)));
    return {voice.name, std::clamp(voice.pitch + steps, 0, 99), int(std::lround(pace(random)))};
}

}  // namespace

std::vector<MeetingCase> MeetingTestSet::varied(std::vector<MeetingCase> meetings)
{
    for (MeetingCase& meeting : meetings) {
        meeting.seconds = std::min(meeting.seconds, kVariedSeconds);
        meeting.variedTurns = true;
    }
    return meetings;
}

MeetingTestSet::MeetingTestSet(QString cacheFolder)
    : m_folder(std::move(cacheFolder))
{
    QDir().mkpath(m_folder);
}

std::optional<std::vector<float>> MeetingTestSet::synthesize(const TestVoice& voice, const QString& text)
{
    const QString base = m_folder + "/tts-" + keyOf({voice.name, QString::number(voice.pitch), QString::number(voice.speed), text});
    if (auto cached = readFloatFile(base + ".f32"))
        return cached;
    const QString wav = base + "." + QString::number(QCoreApplication::applicationPid()) + ".wav";
    if (!run("espeak-ng", {"-v", voice.name, "-p", QString::number(voice.pitch), "-s", QString::number(voice.speed), "-w", wav, "--", text}))
        return std::nullopt;
    const QString tmp = base + "." + QString::number(QCoreApplication::applicationPid()) + ".tmp";
    const QStringList out = QStringList{wav} + kFloatRaw + QStringList{tmp};
    // rename(2) replaces a file another test process made meanwhile (QFile::rename refuses).
    if (!run("sox", out) || ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(base + ".f32").constData()) != 0)
        return std::nullopt;
    QFile::remove(wav);
    return readFloatFile(base + ".f32");
}

std::optional<std::vector<float>> MeetingTestSet::throughSox(const std::vector<float>& samples, const QStringList& midFormat,
                                                             const QStringList& effects)
{
    const QString base = m_folder + "/sox-" + QString::number(QCoreApplication::applicationPid()) + "-" + QString::number(quintptr(&samples));
    const QString in = base + ".in.f32", mid = base + ".mid", out = base + ".out.f32";
    if (!writeFloats(in, samples))
        return std::nullopt;
    const bool ok = run("sox", kFloatRaw + QStringList{in} + midFormat + QStringList{mid} + effects)
        && run("sox", midFormat + QStringList{mid} + kFloatRaw + QStringList{out});
    auto result = ok ? readFloatFile(out) : std::nullopt;
    QFile::remove(in);
    QFile::remove(mid);
    QFile::remove(out);
    if (result)
        result->resize(samples.size(), 0.0f);
    return result;
}

namespace {

// The phone line: 8 kHz mu-law with the telephone band and a compressor, as a call's audio.
const QStringList kPhoneFormat = {"-t", "raw", "-r", "8000", "-e", "u-law", "-b", "8", "-c", "1"};
const QStringList kPhoneEffects = {"sinc", "300-3400", "compand", "0.01,0.2", "6:-70,-60,-20", "-5"};
// A laptop microphone in a small room.
const QStringList kRoomEffects = {"highpass", "120", "reverb", "40", "50", "60"};

}  // namespace

std::optional<MeetingTestSet::VoiceStream> MeetingTestSet::voiceStream(const MeetingSpeaker& speaker, std::uint32_t seed, double seconds,
                                                                       int texts, int clipSentences, double variedSeconds)
{
    std::mt19937 random(seed);
    std::mt19937 prosody(seed * 131 + 7);
    VoiceStream stream;
    QStringList order;
    while (double(stream.samples.size()) < seconds * kRate) {
        // The text in a shuffled order, spoken a few sentences at a time when only a little is
        // needed (a short exchange would otherwise synthesise minutes it never uses).
        if (order.isEmpty()) {
            order = sentencesOf(texts);
            std::shuffle(order.begin(), order.end(), random);
        }
        const bool ownProsody = double(stream.samples.size()) < variedSeconds * kRate;
        const qsizetype sentences = ownProsody ? 2 : clipSentences;
        const qsizetype take = sentences > 0 ? std::min<qsizetype>(sentences, order.size()) : order.size();
        auto part = synthesize(ownProsody ? variedVoice(speaker.voice, prosody) : speaker.voice, order.mid(0, take).join(' '));
        order.remove(0, take);
        if (!part)
            return std::nullopt;
        stream.clipStarts.push_back(stream.samples.size());
        stream.samples.insert(stream.samples.end(), part->begin(), part->end());
    }
    if (speaker.phone) {
        auto phoned = throughSox(stream.samples, kPhoneFormat, kPhoneEffects);
        if (!phoned)
            return std::nullopt;
        stream.samples = std::move(*phoned);
    }
    if (speaker.microphone) {
        auto room = throughSox(stream.samples, kFloatRaw, kRoomEffects);
        if (!room)
            return std::nullopt;
        stream.samples = std::move(*room);
    }
    return stream;
}

std::optional<std::vector<float>> MeetingTestSet::shortWord(const MeetingSpeaker& speaker, const QString& word)
{
    auto clip = synthesize(speaker.voice, word);
    if (!clip)
        return std::nullopt;
    if (speaker.phone) {
        clip = throughSox(*clip, kPhoneFormat, kPhoneEffects);
    }
    if (clip)
        trim(*clip);
    return clip;
}

std::optional<Dialogue> MeetingTestSet::make(const MeetingCase& meeting)
{
    std::mt19937 random(meeting.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t count = meeting.speakers.size();
    // Each speaker's share of the meeting plus a margin, in one stream that turns are cut from.
    // Turns of their own pitch and pace each start a clip of their own (about 9 s, of which a turn
    // takes a few), so those take more of the stream.
    const double variedStream = meeting.variedTurns ? 3.0 * meeting.seconds / double(count) + 10 : 0;
    const double steadyStream = meeting.variedTurns ? 0 : meeting.seconds / double(count) * 1.6;
    std::vector<VoiceStream> streams;
    std::vector<std::size_t> position(count, 0);
    for (std::size_t s = 0; s < count; ++s) {
        auto stream = voiceStream(meeting.speakers[s], meeting.seed * 31 + std::uint32_t(s),
                                  steadyStream + 20 + variedStream, meeting.texts, meeting.clipSentences, variedStream);
        if (!stream || stream->samples.empty())
            return std::nullopt;
        streams.push_back(std::move(*stream));
    }
    std::mt19937 prosody(meeting.seed * 17 + 5);
    const auto gainOf = [&](std::size_t s) { return float(std::pow(10.0, meeting.speakers[s].gainDb / 20.0)); };

    Dialogue d;
    d.speakerCount = int(count);
    const std::size_t total = std::size_t(meeting.seconds * kRate);
    d.samples.assign(total, 0.0f);
    const auto place = [&](const std::vector<float>& clip, std::size_t at, std::size_t speaker) {
        const float g = gainOf(speaker);
        for (std::size_t i = 0; i < clip.size() && at + i < total; ++i)
            d.samples[at + i] += g * clip[i];
        d.turns.push_back({int(speaker), double(at) / kRate, double(std::min(total, at + clip.size())) / kRate});
    };

    std::size_t t = std::size_t(0.5 * kRate);
    std::size_t current = std::size_t(unit(random) * double(count)) % count;
    const std::size_t frame = 160;
    while (t + std::size_t(meeting.minTurn * kRate) < total) {
        // A turn: the next stretch of this speaker's stream, cut at the quietest 10 ms near the
        // drawn length so that words are rarely split.
        const std::vector<float>& stream = streams[current].samples;
        std::size_t& p = position[current];
        if (meeting.variedTurns) {
            const std::vector<std::size_t>& starts = streams[current].clipStarts;
            const auto next = std::lower_bound(starts.begin(), starts.end(), p);
            p = next == starts.end() ? 0 : *next;
        }
        while (p < stream.size() && !audible(stream[p]))
            ++p;
        if (p + std::size_t(meeting.maxTurn * kRate) + frame >= stream.size())
            p = 0;
        const double length = meeting.minTurn + (meeting.maxTurn - meeting.minTurn) * unit(random);
        const std::size_t lo = p + std::size_t(std::max(meeting.minTurn, length - 0.3) * kRate);
        const std::size_t hi = std::min(stream.size() - frame, p + std::size_t(std::min(meeting.maxTurn, length + 0.3) * kRate));
        std::size_t cut = lo;
        double quietest = 1e30;
        for (std::size_t c = lo; c + frame <= hi; c += frame) {
            double e = 0;
            for (std::size_t k = c; k < c + frame; ++k)
                e += double(stream[k]) * stream[k];
            if (e < quietest) {
                quietest = e;
                cut = c;
            }
        }
        std::vector<float> clip(stream.begin() + std::ptrdiff_t(p), stream.begin() + std::ptrdiff_t(cut));
        p = cut;
        trim(clip);
        if (clip.empty())
            continue;
        place(clip, t, current);
        std::size_t end = t + clip.size();

        // Someone else's short "yes" or "right", sometimes over the end of the turn.
        std::size_t next = (current + 1 + std::size_t(unit(random) * double(count - 1))) % count;
        if (count > 1 && unit(random) < meeting.backchannelShare) {
            const std::size_t who = (current + 1 + std::size_t(unit(random) * double(count - 1))) % count;
            const QStringList& words = backchannelsOf(meeting.texts);
            const QString word = words[qsizetype(unit(random) * double(words.size())) % words.size()];
            MeetingSpeaker speaker = meeting.speakers[who];
            if (meeting.variedTurns)
                speaker.voice = variedVoice(speaker.voice, prosody);
            auto clip2 = shortWord(speaker, word);
            if (!clip2)
                return std::nullopt;
            if (!clip2->empty()) {
                const double offset = -0.4 + 0.6 * unit(random);
                const std::size_t at = std::size_t(std::max(double(t) + kRate, double(end) + offset * kRate));
                place(*clip2, at, who);
                end = std::max(end, at + clip2->size());
            }
        }
        if (count == 1)
            next = 0;
        t = end + std::size_t((0.15 + 0.65 * unit(random)) * kRate);
        current = next;
    }
    std::stable_sort(d.turns.begin(), d.turns.end(), [](const SpeakerTurn& a, const SpeakerTurn& b) { return a.start < b.start; });

    bool microphone = false;
    for (const auto& s : meeting.speakers)
        microphone = microphone || s.microphone;
    if (meeting.phoneBridge) {
        auto bridged = throughSox(d.samples, kPhoneFormat, kPhoneEffects);
        if (!bridged)
            return std::nullopt;
        d.samples = std::move(*bridged);
    }
    std::mt19937 noiseRandom(meeting.seed * 7 + 3);
    std::normal_distribution<double> white(0.0, 1.0);
    if (meeting.noiseSnrDb) {
        // Pink noise (Paul Kellet's filter) at the given ratio to the speech's power.
        double speechPower = 0, speechCount = 0;
        for (const auto& turn : d.turns)
            for (std::size_t i = std::size_t(turn.start * kRate); i < std::size_t(turn.end * kRate) && i < total; ++i) {
                speechPower += double(d.samples[i]) * d.samples[i];
                ++speechCount;
            }
        speechPower /= std::max(1.0, speechCount);
        std::vector<double> noise(total);
        double b0 = 0, b1 = 0, b2 = 0, noisePower = 0;
        for (std::size_t i = 0; i < total; ++i) {
            const double w = white(noiseRandom);
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            noise[i] = b0 + b1 + b2 + w * 0.1848;
            noisePower += noise[i] * noise[i];
        }
        noisePower /= double(total);
        const double scale = std::sqrt(speechPower / noisePower / std::pow(10.0, *meeting.noiseSnrDb / 10.0));
        for (std::size_t i = 0; i < total; ++i)
            d.samples[i] += float(scale * noise[i]);
    }
    if (microphone)  // the open microphone's own hiss, about -60 dBFS
        for (float& v : d.samples)
            v += float(0.001 * white(noiseRandom));
    for (float& v : d.samples)
        v = std::clamp(v, -1.0f, 1.0f);

    return d;
}
